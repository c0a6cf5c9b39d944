#!/bin/bash
# diffseqdbs: removed old keys, kept (old, new) pairs and new keys of two
# versions of a sequence database, compared by header or by accession.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb OLD 1 AAA 'sp|P1|X one' 2 CCC 'sp|P2|Y two' 3 GGG 'sp|P3|Z three'
mkseqdb NEW 10 AAA 'sp|P1|X  one' 11 TTT 'sp|P4|W four' 12 CCC 'sp|P2|Y changed'
expect_status 0 "$QUELMO" diffseqdbs OLD NEW rm kept new --threads 3
printf '2\n3\n' > want; expect_same rm want
printf '1\t10\n' > want; expect_same kept want
printf '11\n12\n' > want; sort new > got; expect_same got want

expect_status 0 "$QUELMO" diffseqdbs OLD NEW rm2 kept2 new2 --use-seq-id
printf '3\n' > want; expect_same rm2 want
printf '1\t10\n2\t12\n' > want; expect_same kept2 want
printf '11\n' > want; expect_same new2 want

# A new identifier twice: the smaller new key is matched, the other is new.
mkseqdb TWICE 20 AAA 'sp|P1|X one' 21 AAA 'sp|P1|X one'
expect_status 0 "$QUELMO" diffseqdbs OLD TWICE rm3 kept3 new3
printf '1\t20\n' > want; expect_same kept3 want
printf '21\n' > want; expect_same new3 want

expect_status 0 "$QUELMO" diffseqdbs OLD OLD rm4 kept4 new4
[ -s rm4 ] || [ -s new4 ] && fail "identical databases differ"
[ "$(wc -l < kept4)" = 3 ] || fail "identical databases: $(cat kept4)"

# One name for two key lists would stage both in one file: refused, and the
# older file of that name stays.
printf 'older\n' > same
expect_status 1 "$QUELMO" diffseqdbs OLD NEW same same new5
expect_contains "$T/err" "Output same is named for two outputs"
printf 'older\n' > want; expect_same same want
[ -e new5 ] && fail "diffseqdbs wrote new5 although it refused its outputs"
ls | grep -q unfinished && fail "diffseqdbs left $(ls | grep unfinished)"
finish
