#!/bin/bash
# subtractdbs drops the left lines whose key the right entry holds with a
# good e-value; all left lines of one key go or stay together.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

aln() { printf '%s\t50\t0.9\t%s\t0\t2\t3\t0\t2\t3' "$1" "$2"; }
L5=$(aln 5 1e-10); L7=$(aln 7 1e-10); L5bad=$(aln 5 0.5)
mkdb LEFT 5 1 "$L5\n$L7\n" 2 "$L5bad\n$L5\n" 3 "$(aln 9 0.5)\n" 4 ''
mkdb RIGHT 5 1 "$L7\n" 2 "$(aln 5 0.5)\n"

expect_status 0 "$QUELMO" subtractdbs LEFT RIGHT OUT --threads 2
expect_contains out "Remove RIGHT ids from LEFT"
printf '1\t%s\n\n2\t%s\n%s\n\n3\t\n4\t\n' "$L5" "$L5bad" "$L5" > want
dump OUT > got; expect_same got want
[ "$(word OUT)" = 5 ] || fail "type word $(word OUT)"

# A right line above the threshold removes nothing; -e below --e-profile wins.
mkdb R2 5 1 "$(aln 7 0.5)\n"
expect_status 0 "$QUELMO" subtractdbs LEFT R2 OUT2 -e 1e-11 --e-profile 0.01
printf '1\t\n\n2\t\n3\t\n4\t\n' > want; dump OUT2 > got
[ "$(head -1 got)" = "$(printf '1\t')" ] || fail "threshold 1e-11 kept lines: $(head -2 got)"
expect_status 0 "$QUELMO" subtractdbs LEFT R2 OUT3
printf '1\t%s\n%s\n\n' "$L5" "$L7" > want; dump OUT3 | head -3 > got; expect_same got want

# Cluster entries (short lines) subtract by key alone.
mkdb CL 6 1 '1\n2\n3\n'; mkdb CR 6 1 '2\n'
expect_status 0 "$QUELMO" subtractdbs CL CR COUT
printf '1\t1\n3\n\n' > want; dump COUT > got; expect_same got want
# A bi-directional prefilter (the linear search's k-mer hits) holds a line
# per strand of a pair: a right alignment takes only its own strand (reverse:
# the target runs backwards), never the pair's other strand or another key.
fwd() { printf '%s\t50\t0.9\t1e-10\t0\t99\t100\t0\t99\t100' "$1"; }
rev() { printf '%s\t50\t0.9\t1e-10\t0\t99\t100\t99\t0\t100' "$1"; }
mkdb P14 14 1 '5\t30\t0\n5\t-4\t7\n6\t12\t3\n' 2 '5\t-30\t0\n5\t2\t-9\n' 3 '5\t30\t0\n'
mkdb U 5 1 "$(fwd 5)\n" 2 "$(rev 5)\n"
expect_status 0 "$QUELMO" subtractdbs P14 U P14OUT -e 100000000 --e-profile 100000000
printf '1\t5\t-4\t7\n6\t12\t3\n\n2\t5\t2\t-9\n\n3\t5\t30\t0\n\n' > want
dump P14OUT > got; expect_same got want
[ "$(word P14OUT)" = 14 ] || fail "type word $(word P14OUT)"
finish
