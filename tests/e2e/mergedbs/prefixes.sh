#!/bin/bash
# mergedbs: per key of the first database the entries of the inputs in
# argument order, each after its prefix; the output type is DB1's.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkdb K 0 1 'MKV\n' 2 'MLL\n' 3 'MRR\n'
mkdb A 5 1 'a1\n' 2 'a2\n' 9 'a9\n'
mkdb B 7 1 'b1\n' 3 'b3\n' 2 ''

expect_status 0 "$QUELMO" mergedbs K OUT A B --prefixes x,y
expect_contains out "Merging the results to OUT"
printf '1\txa1\nyb1\n\n2\txa2\ny\n3\tyb3\n\n' > want; dump OUT > got; expect_same got want
[ "$(word OUT)" = 5 ] || fail "type word $(word OUT) is not A's"
grep -q "^3	.*	5$" OUT.index || fail "key 3 entry length: $(cat OUT.index)"

# No prefixes; an empty piece is dropped; a key no input has is empty.
mkdb K2 0 4 'X\n' 1 'Y\n'
expect_status 0 "$QUELMO" mergedbs K2 OUT2 A B
printf '1\ta1\nb1\n\n4\t\n' > want; dump OUT2 > got; expect_same got want
grep -q "^4	[0-9]*	1$" OUT2.index || fail "empty entry length"
expect_status 0 "$QUELMO" mergedbs K OUT3 A B --prefixes 'p,,q'
dump OUT3 | head -2 > got; printf '1\tpa1\nqb1\n' > want; expect_same got want

# Compressed output keeps DB1's type with bit 31.
expect_status 0 "$QUELMO" mergedbs K C A B --compressed 1
[ "$(word C)" = $((0x80000005)) ] || fail "compressed type word $(word C)"

expect_status 1 "$QUELMO" mergedbs K OUT4
finish
