#!/bin/bash
# mvdb moves data, index, type, lookup, the taxonomy companions and the
# compressed-A3M files; .source and the header database stay. A mapping left
# under the destination by an earlier database does not survive the move of
# one without a mapping.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb A 1 MKV h1
printf 'a\0' > A.0; printf 'b\0' > A.1; rm A
printf '1\t0\t2\n2\t2\t2\n' > A.index
echo l > A.lookup; echo s > A.source; printf '1\t9606\n' > A_mapping; echo t > A_taxonomy; echo c > A_ca3m.ffindex
expect_status 0 "$QUELMO" mvdb A B
for s in .0 .1 .index .dbtype .lookup _mapping _taxonomy _ca3m.ffindex; do
  [ -e "B$s" ] || fail "B$s missing"; [ -e "A$s" ] && fail "A$s left"
done
[ -e B ] && fail "a single data file B appeared"
[ -e A.source ] || fail "A.source moved"
[ -e A_h ] || fail "A_h moved"
expect_contains B_mapping "9606"

# A stale mapping of an earlier database under the destination name goes.
mkdb C 0 5 'MKV\n'
printf '5\t1\n' > D_mapping; echo old > D_taxonomy; echo old > D.lookup
expect_status 0 "$QUELMO" mvdb C D
[ -e D_mapping ] && fail "stale D_mapping kept"
[ -e D_taxonomy ] && fail "stale D_taxonomy kept"
[ -e D.lookup ] && fail "stale D.lookup kept"
[ "$(dump D)" = "$(printf '5\tMKV')" ] || fail "D entries: $(dump D)"

# Moving a missing database changes nothing at the destination.
expect_status 0 "$QUELMO" mvdb missing D
[ -e D.index ] || fail "mvdb of a missing source removed D.index"

# Onto itself: refused, nothing lost.
expect_status 1 "$QUELMO" mvdb D D
[ "$(dump D)" = "$(printf '5\tMKV')" ] || fail "mvdb D D lost D"
finish
