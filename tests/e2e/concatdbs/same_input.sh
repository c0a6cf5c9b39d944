#!/bin/bash
# A database concatenated with itself: the second copy gets new keys, and its
# lookup lines carry those same new keys.
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/make_inputs.inc"
make_inputs
expect_status 0 "$QUELMO" concatdbs A A C
printf '5\t0\t5\n9\t5\t4\n10\t9\t5\n11\t14\t4\n' > want.index
printf '5\taccA5\t0\n9\taccA9\t1\n10\taccA5\t2\n11\taccA9\t3\n' > want.lookup
printf '0\ta.fasta\n1\ta2.fasta\n2\ta.fasta\n3\ta2.fasta\n' > want.source
expect_same C.index want.index
expect_same C.lookup want.lookup
expect_same C.source want.source
finish
