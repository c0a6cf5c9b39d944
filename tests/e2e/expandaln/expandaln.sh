# expandaln and expand2profile: chaining through a representative that is the
# query itself gives back the representative's alignments unchanged; a chain
# with query-only and member-only letters and unequal starts; rescoring;
# profiles; refusals of missing backtraces and profile-profile input.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/../align/dbdump.inc"
MK="python3 $HERE/../msa2profile/mkdb.py"
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln -a
expect_status 0 "$QUELMO" align q q pref alnScore

expect_status 0 "$QUELMO" expandaln q q aln aln exp --threads 3
[ "$(od -An -tu4 exp.dbtype | tr -d ' ')" = $((0x20005)) ] || fail "expandaln type word"
cat > selfchain.py <<'PY'
import sys
def entries(path):
    data = open(path, 'rb').read()
    out = {}
    for line in open(path + '.index'):
        k, off, ln = line.split('\t')
        out[int(k)] = data[int(off):int(off) + int(ln)].decode().rstrip('\0')
    return out
aln, exp = entries('aln'), entries(sys.argv[1])
for k, text in aln.items():
    first = [l.split('\t') for l in text.splitlines()]
    got = [l.split('\t') for l in exp[k].splitlines()]
    keys = [g[0] for g in got]
    if len(keys) != len(set(keys)):
        sys.exit('member written twice for query %d' % k)
    # The query is its own first representative: its members come back as aligned.
    if first[0][0] != str(k):
        continue
    for a, b in zip(first, got):
        if a[0] != b[0] or a[4:] != b[4:]:
            sys.exit('query %d member %s: %s became %s' % (k, a[0], a[4:], b[4:]))
PY
python3 selfchain.py exp || fail "chaining through the query itself changed alignments"
expect_status 0 "$QUELMO" expandaln q q aln aln exp1 --expansion-mode 1
python3 selfchain.py exp1 || fail "rescored chains changed positions"
dump_db exp1 > exp1.txt
dump_db exp > exp.txt
cmp -s exp1.txt exp.txt && fail "--expansion-mode 1 did not rescore"

# Query-only and member-only letters on both sides of the representative.
printf '>q\nACDEFGHIKL\n>r\nACDEFGHIKL\n>m\nACDEFGHIKL\n' > three.fa
expect_status 0 "$QUELMO" createdb three.fa three
$MK first 5 '1\t10\t0.500\t1e-05\t0\t5\t10\t2\t6\t10\t2M1I3M\n' '' ''
$MK second 5 '' '2\t10\t0.500\t1e-05\t0\t6\t10\t0\t7\t10\t3M1D4M\n' ''
expect_status 0 "$QUELMO" expandaln three three first second chain --threads 1
dump_db chain | cut -f1,5-11 > chain.txt
printf '2\t0\t5\t10\t2\t7\t10\t1M1D1M1I3M\n' > want_chain.txt
expect_same chain.txt want_chain.txt

# Profiles of the chained members.
expect_status 0 "$QUELMO" expand2profile q q aln aln prof
[ "$(od -An -tu4 prof.dbtype | tr -d ' ')" = 2 ] || fail "expand2profile type word"
awk '{ print $1, ($3 - 1) / 25 }' prof.index | sort -n > proflen
awk '{ print $1, $3 - 2 }' q.index | sort -n > qlen
expect_same proflen qlen
expect_status 0 "$QUELMO" profile2repseq prof rep
dump_db rep > rep.txt
dump_db q | tr 'a-z' 'A-Z' > q.txt
expect_same rep.txt q.txt

expect_status 1 "$QUELMO" expandaln q q alnScore aln noBt
expect_contains err "Alignment must contain a backtrace"
expect_status 1 "$QUELMO" expandaln prof prof aln aln pp
expect_contains err "Profile-profile is currently not supported"
[ -e pp ] && fail "refused run wrote output"
finish
