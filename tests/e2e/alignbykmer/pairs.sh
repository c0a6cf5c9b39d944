# alignbykmer: k-mer chained alignments of the listed pairs with run-length
# backtraces whose spans match the coordinates; self pairs are whole-length.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/../align/dbdump.inc"
expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/scope_small.fa" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" alignbykmer q q pref abk
dump_db abk > abk.txt
awk -F'\t' 'NF != 11 { print; exit 1 }' abk.txt || fail "column count"
awk -F'\t' '{
  bt = $11; q = 0; t = 0;
  while (match(bt, /^[0-9]+[MID]/)) {
    len = substr(bt, 1, RLENGTH - 1) + 0; op = substr(bt, RLENGTH, 1);
    if (op != "D") q += len; if (op != "I") t += len;
    bt = substr(bt, RLENGTH + 1)
  }
  if (q != $6 - $5 + 1 || t != $9 - $8 + 1) { print "span mismatch: " $0; exit 1 }
}' abk.txt || fail "backtrace spans"
awk -F'\t' '$3 == "1.000" && $5 == 0 && $6 == $7 - 1 && $11 == $7 "M"' abk.txt | grep -q . || fail "no whole-length self pair"
[ "$(grep -c . abk.index)" -eq "$(grep -c . pref.index)" ] || fail "not one entry per input entry"
finish
