#!/bin/bash
# countkmer: the full table in index order (nucleotides 2 bits per base with
# the first base most significant, amino acids base 20 with the first
# residue least significant), k-mers with N or X not counted, sequences
# shorter than k add nothing, k capped.
. "$QUELMO_E2E_LIB"

printf '>a\nACGTA\n>b\nAN\n>c\nG\n' > n.fa
expect_status 0 "$QUELMO" createdb n.fa n -v 1 --dbtype 2
expect_status 0 "$QUELMO" countkmer n -k 2 --threads 2
awk 'BEGIN { split("A C T G", L, " "); for (i = 0; i < 16; i++) {
     c = (i == 1 || i == 7 || i == 8 || i == 14) ? 1 : 0
     printf "%d\t%s%s\t%d\n", i, L[int(i / 4) + 1], L[i % 4 + 1], c } }' > want
expect_same out want
[ -s err ] && fail "countkmer logged: $(head -c 200 err)"

printf '>p\nACDX\n>q\nAC\n' > p.fa
expect_status 0 "$QUELMO" createdb p.fa p -v 1
expect_status 0 "$QUELMO" countkmer p -k 1
[ "$(wc -l < out)" -eq 20 ] || fail "$(wc -l < out) lines for k=1 over amino acids, expected 20"
[ "$(head -n 1 out)" = "$(printf '0\tA\t2')" ] || fail "first line: $(head -n 1 out)"
[ "$(tail -n 1 out)" = "$(printf '19\tY\t0')" ] || fail "last line: $(tail -n 1 out)"
expect_status 0 "$QUELMO" countkmer p -k 2
awk '$3 > 0' out > nonzero
printf '20\tAC\t2\n41\tCD\t1\n' > want_p
expect_same nonzero want_p

# k too large for the table, and k below 1.
expect_status 1 "$QUELMO" countkmer n -k 15
expect_contains err "out of range for countkmer: use 1 to 14"
expect_status 1 "$QUELMO" countkmer p -k 7
expect_contains err "use 1 to 6"
expect_status 1 "$QUELMO" countkmer n -k 0

finish
