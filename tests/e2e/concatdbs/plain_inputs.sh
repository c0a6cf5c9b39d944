#!/bin/bash
# Two plain databases: B is re-keyed after A's largest key, entries are copied
# in key order, lookup and source file numbers of B follow A's.
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/make_inputs.inc"
make_inputs
expect_status 0 "$QUELMO" concatdbs A B C
printf '5\t0\t5\n9\t5\t4\n10\t9\t3\n11\t12\t4\n12\t16\t5\n' > want.index
printf 'AAA\n\0CC\n\0X\n\0YY\n\0ZZZ\n\0' > want.data
printf '5\taccA5\t0\n9\taccA9\t1\n10\taccB1\t2\n11\taccB2\t2\n12\taccB3\t2\n' > want.lookup
printf '0\ta.fasta\n1\ta2.fasta\n2\tb.fasta\n' > want.source
printf '\0\0\0\0' > want.dbtype
expect_same C.index want.index
expect_same C want.data
expect_same C.lookup want.lookup
expect_same C.source want.source
expect_same C.dbtype want.dbtype
expect_contains out "Time for merging to C"
[ -e C.0 ] && fail "C.0 left behind"
# Several threads: same keys and lengths (the data order may differ).
expect_status 0 "$QUELMO" concatdbs A B T --threads 3
cut -f1,3 T.index > got.keys
cut -f1,3 want.index > want.keys
expect_same got.keys want.keys
expect_same T.lookup want.lookup
# Companions present on one side only are not written.
rm B.lookup
expect_status 0 "$QUELMO" concatdbs A B D
[ -e D.lookup ] && fail "D.lookup written although B has no lookup"
expect_same D.source want.source
finish
