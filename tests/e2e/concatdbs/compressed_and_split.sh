#!/bin/bash
# A stored compressed (raw-framed entries, type word with bit 31), B stored as
# split data files B.0 and B.1: C holds the same plain entries as from plain
# inputs, and its type word has the compression bit cleared.
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/make_inputs.inc"
make_inputs
# Compressed framing: 4-byte payload length, payload without NUL, flag 0xFF.
printf '\4\0\0\0AAA\n\377\3\0\0\0CC\n\377' > A
printf '5\t0\t5\n9\t9\t4\n' > A.index
printf '\0\0\0\200' > A.dbtype
rm B
printf 'X\n\0YY\n\0' > B.0
printf 'ZZZ\n\0' > B.1
expect_status 0 "$QUELMO" concatdbs A B C
printf '5\t0\t5\n9\t5\t4\n10\t9\t3\n11\t12\t4\n12\t16\t5\n' > want.index
printf 'AAA\n\0CC\n\0X\n\0YY\n\0ZZZ\n\0' > want.data
printf '\0\0\0\0' > want.dbtype
expect_same C.index want.index
expect_same C want.data
expect_same C.dbtype want.dbtype
# The compressed output flag changes nothing: the result stays plain.
expect_status 0 "$QUELMO" concatdbs A B E --compressed 1
expect_same E want.data
expect_same E.dbtype want.dbtype
finish
