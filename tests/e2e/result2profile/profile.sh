# result2profile on a small protein search: a profile database with one
# 25-byte record per query position, whose representative sequences are the
# queries and whose PSSM table profile2pssm prints; prefilter input realigned;
# the text mode; filterresult's kept hits and self lines.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/../align/dbdump.inc"
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln -a -e 10
dump_db q | tr 'a-z' 'A-Z' > q.txt

expect_status 0 "$QUELMO" result2profile q q aln prof --threads 3
expect_contains out "Query database size: 81 type: Aminoacid"
[ "$(od -An -tu4 prof.dbtype | tr -d ' ')" = 2 ] || fail "profile type word"
[ -L prof_h ] || fail "query headers not linked"
awk '{ print $1, ($3 - 1) / 25 }' prof.index | sort -n > proflen
awk '{ print $1, $3 - 2 }' q.index | sort -n > qlen
expect_same proflen qlen

expect_status 0 "$QUELMO" profile2repseq prof rep
[ "$(od -An -tu4 rep.dbtype | tr -d ' ')" = 0 ] || fail "representative type word"
dump_db rep > rep.txt
expect_same rep.txt q.txt
expect_status 0 "$QUELMO" profile2consensus prof cons
dump_db cons > cons.txt
[ "$(wc -l < cons.txt)" -eq 81 ] || fail "consensus entry count"

expect_status 0 "$QUELMO" profile2pssm prof pssm.txt --threads 1
[ -e pssm.txt.index ] && fail "flat PSSM file kept its index"
[ "$(grep -c '^Query profile of sequence ' pssm.txt)" -eq 81 ] || fail "PSSM block count"
[ "$(grep -c "^Pos$(printf '\t')Cns$(printf '\t')A$(printf '\t')C$(printf '\t')D" pssm.txt)" -eq 81 ] ||
  fail "PSSM column header"
awk -F'\t' '/^[0-9]/ && (NF != 22 || $2 !~ /^[A-Z]$/) { print; exit 1 }' pssm.txt || fail "PSSM row layout"
[ "$(grep -c '^[0-9]' pssm.txt)" -eq "$(awk '{ s += $2 } END { print s }' qlen)" ] || fail "PSSM row count"
expect_status 0 "$QUELMO" profile2pssm prof pssmdb --db-output 1
[ "$(od -An -tu4 pssmdb.dbtype | tr -d ' ')" = 12 ] || fail "PSSM database type word"

# Prefilter lines carry no backtrace and are realigned; the profile lengths match.
expect_status 0 "$QUELMO" result2profile q q pref profpref -e 10
awk '{ print $1, ($3 - 1) / 25 }' profpref.index | sort -n > preflen
expect_same preflen qlen
# --e-profile 0 keeps no prefilter hit: every profile is that of its query alone.
expect_status 0 "$QUELMO" result2profile q q pref alone --e-profile 0
expect_status 0 "$QUELMO" profile2neff alone neff.txt
awk 'NR % 2 == 0' neff.txt | tr '\t' '\n' | sort -u > neffs
[ "$(cat neffs)" = "1.0000" ] || fail "profiles without hits have Neff other than 1"

# Text mode: one flat file, no NUL, no index.
expect_status 0 "$QUELMO" result2profile q q aln proftxt --profile-output-mode 1 --compressed 1
[ -e proftxt.index ] && fail "text profile kept its index"
[ "$(tr -cd '\000' < proftxt | wc -c)" -eq 0 ] || fail "NUL in text profile"
[ "$(grep -c '^Query profile of sequence ' proftxt)" -eq 81 ] || fail "text profile block count"

# filterresult: kept hits as 11-field alignment lines, a subset of the input.
expect_status 0 "$QUELMO" filterresult q q aln filt --max-seq-id 0.5
dump_db filt > filt.txt
dump_db aln > aln.txt
awk -F'\t' 'NF != 11 { print; exit 1 }' filt.txt || fail "filtered line layout"
[ "$(wc -l < filt.txt)" -lt "$(wc -l < aln.txt)" ] || fail "filterresult kept every line"
expect_status 0 "$QUELMO" filterresult q q aln filtself --add-self-matches 1
[ "$(od -An -tu4 filtself.dbtype | tr -d ' ')" = 5 ] || fail "filterresult type word"
python3 - <<'PY' || fail "filterresult entries do not start with their self lines"
import sys
data = open('filtself', 'rb').read()
for line in open('filtself.index'):
    k, off, ln = line.split('\t')
    first = data[int(off):int(off) + int(ln)].decode().split('\n')[0]
    if first.split('\t')[0] != k:
        sys.exit(1)
PY
finish
