# rescorediagonal: prefilter hit lines for modes 0 and 1, alignment result
# lines for modes 2 to 4, self hits on the whole diagonal, the same output with
# one thread and many, and the wrapped-scoring refusal for proteins.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/../align/dbdump.inc"
expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/scope_small.fa" q
expect_status 0 "$QUELMO" prefilter q q pref
for m in 0 1 2 3 4; do
  expect_status 0 "$QUELMO" rescorediagonal q q pref rd$m --rescore-mode $m
  dump_db rd$m > rd$m.txt
done
awk -F'\t' 'NF != 3 { print; exit 1 }' rd0.txt || fail "mode 0 lines are not hit lines"
awk -F'\t' 'NF != 3 { print; exit 1 }' rd1.txt || fail "mode 1 lines are not hit lines"
for m in 2 3 4; do
  awk -F'\t' 'NF != 10 { print; exit 1 }' rd$m.txt || fail "mode $m lines are not result lines"
  od -An -tu4 rd$m.dbtype | grep -qw 5 || fail "mode $m output is not an alignment database"
done
od -An -tu4 rd0.dbtype | grep -qw 7 || fail "mode 0 output keeps the prefilter type"
# mode 0 scores identity x 100: a self hit scores 100 on diagonal 0
awk -F'\t' '$2 == 100 && $3 == 0' rd0.txt | grep -q . || fail "no self hit in mode 0"
# mode 3 self hits span the whole sequence with identity 1
awk -F'\t' '$3 == "1.000" && $5 == 0 && $6 == $7 - 1' rd3.txt | grep -q . || fail "no whole-length self hit in mode 3"

expect_status 0 "$QUELMO" rescorediagonal q q pref rdA --rescore-mode 2 -a --threads 1
dump_db rdA > rdA.txt
awk -F'\t' 'NF != 11 || $11 != ($6 - $5 + 1) "M" { print; exit 1 }' rdA.txt || fail "backtrace column is not the length in M"
expect_status 0 "$QUELMO" rescorediagonal q q pref rdB --rescore-mode 2 -a --threads 4
dump_db rdB > rdB.txt
expect_same rdA.txt rdB.txt

expect_status 0 "$QUELMO" rescorediagonal q q pref rdF --rescore-mode 1 --filter-hits 1 --min-seq-id 0.25
expect_contains out "Can not find any score per column for coverage 0.000000 and sequence identity 0.250000. No hit will be filtered."
expect_status 0 "$QUELMO" rescorediagonal q q pref rdH --filter-hits 1 --min-seq-id 0.5
expect_contains out "HAMMING distance can not be used to filter hits. Using --rescore-mode 1"
expect_status 1 "$QUELMO" rescorediagonal q q pref rdW --wrapped-scoring 1
expect_contains err "Wrapped scoring is only supported for nucleotides."
finish
