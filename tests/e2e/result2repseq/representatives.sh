#!/bin/bash
# result2repseq: under every non-empty result entry the sequence of its first
# key, byte for byte; companions of the sequence database are linked.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb S 1 MKV h1 2 MLLW h2 3 MRR h3
printf '1\tacc1\t0\n2\tacc2\t0\n3\tacc3\t0\n' > S.lookup
mkdb CLU 6 1 '1\n3\n' 2 '2\n' 4 ''
# Alignment entry of query 1 whose best hit is 3.
mkdb ALN 5 1 '3\t50\t0.9\t1e-5\t0\t2\t3\t0\t2\t3\n1\t40\t0.8\t1e-4\t0\t2\t3\t0\t2\t3\n'

for threads in 1 3; do
  expect_status 0 "$QUELMO" result2repseq S CLU REP$threads --threads $threads
  printf '1\tMKV\n\n2\tMLLW\n\n' > want; dump REP$threads > got; expect_same got want
done
[ "$(word REP1)" = 0 ] || fail "type word $(word REP1)"
[ -L REP1_h ] && [ -L REP1.lookup ] || fail "companions not linked"
expect_status 0 "$QUELMO" view REP1 --id-list 1,2
printf 'MKV\nMLLW\n' > want; expect_same out want

expect_status 0 "$QUELMO" result2repseq S ALN BEST
printf '1\tMRR\n\n' > want; dump BEST > got; expect_same got want

# Compressed output reads back the same; the type word carries the flag.
expect_status 0 "$QUELMO" result2repseq S CLU CREP --compressed 1 --threads 1
[ "$(word CREP)" = 2147483648 ] || fail "compressed type word $(word CREP)"
expect_status 0 "$QUELMO" decompress CREP DREP --threads 1
dump DREP > got; dump REP1 > want; expect_same got want

# A representative missing from the sequence database.
mkdb BAD 6 9 '9\n'
expect_status 1 "$QUELMO" result2repseq S BAD OUT
expect_contains err "Corrupt result entry 9 in database BAD: the query key 9 is not in the query database S"
finish
