# align on a small protein set: result lines with positions and e-values, the
# backtrace column with -a, self hits at identity 1, and the same output with
# one thread and with many.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/dbdump.inc"
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln -a --threads 1
expect_contains out "Compute score, coverage and sequence identity"
expect_status 0 "$QUELMO" align q q pref aln4 -a --threads 4
dump_db aln > aln.txt; dump_db aln4 > aln4.txt
expect_same aln.txt aln4.txt
expect_status 0 "$QUELMO" align q q pref alnScore --threads 3
expect_contains out "Compute score only"
dump_db alnScore > alnScore.txt

# every line has 11 columns; the backtrace spans the reported positions
awk -F'\t' 'NF != 11 { print "bad columns: " $0; exit 1 }' aln.txt || fail "column count"
awk -F'\t' '{
  bt = $11; q = 0; t = 0; n = 0;
  while (match(bt, /^[0-9]+[MID]/)) {
    len = substr(bt, 1, RLENGTH - 1) + 0; op = substr(bt, RLENGTH, 1);
    if (op != "D") q += len; if (op != "I") t += len;
    bt = substr(bt, RLENGTH + 1)
  }
  if (q != $6 - $5 + 1 || t != $9 - $8 + 1) { print "span mismatch: " $0; exit 1 }
}' aln.txt || fail "backtrace spans"
# each query finds itself with identity 1.000 first
grep -c . q.index > nq
awk -F'\t' '$3 == "1.000" && $5 == 0 && $6 == $7 - 1' aln.txt | wc -l > nself
[ "$(cat nself)" -ge "$(cat nq)" ] || fail "not every query has its self hit"
# score-only lines: starts are -1
awk -F'\t' 'NF != 10 || $5 != -1 || $8 != -1 { print; exit 1 }' alnScore.txt || fail "score-only columns"
od -An -tu4 aln.dbtype | grep -qw 5 || fail "output type is not alignment"

# --realign without -a switches the backtrace on, and every line gets one
expect_status 0 "$QUELMO" align q q pref realn --realign
expect_contains out "Turn on backtrace for realign."
dump_db realn > realn.txt
[ -s realn.txt ] || fail "no realigned hits"
awk -F'\t' 'NF != 11 || $11 == "" { print; exit 1 }' realn.txt || fail "realigned line without backtrace"
# alternative alignments and lcaalign run on proteins
expect_status 0 "$QUELMO" align q q pref alt --alt-ali 1 -a
expect_contains out "Compute score, coverage and sequence identity"
expect_status 0 "$QUELMO" lcaalign q q pref lca
dump_db lca > lca.txt
[ -s lca.txt ] || fail "lcaalign wrote nothing"
# lcaalign keeps the best hit (key 12, d4i0va_), whose region its second pass
# aligns all candidates against, although the rejections of the two weak
# candidates listed before it end that walk with --max-rejected 2.
awk '/^>/ { p = /d4i0va_/ } p' "$F" > best.fa
expect_status 0 "$QUELMO" createdb best.fa best
printf '0\t18\t0\t0\n0\t40\t0\t0\n0\t12\t0\t0\n' > bestpref.tsv
expect_status 0 "$QUELMO" tsv2db bestpref.tsv bestpref --output-dbtype 7
expect_status 0 "$QUELMO" lcaalign best q bestpref bestlca -e 1000 --max-rejected 2
[ "$(dump_db bestlca | cut -f1 | tr '\n' ' ')" = "12 " ] || fail "lcaalign lost its best hit: $(dump_db bestlca)"
# keys only with --alignment-output-mode 1
expect_status 0 "$QUELMO" align q q pref keys --alignment-output-mode 1
dump_db keys > keys.txt
awk -F'\t' 'NF != 1 { print; exit 1 }' keys.txt || fail "key-only lines"
od -An -tu4 keys.dbtype | grep -qw 6 || fail "key-only output is not a clustering database"
finish
