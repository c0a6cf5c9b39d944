#!/bin/bash
# prefixid and suffixid: an identifier column on every line; --tsv gives one
# flat table without index, type file or NUL bytes.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkdb H 12 7 'head seven\n' 3 'a\nb' 5 ''
printf '3\tacc3\t0\n7\tacc7\t0\n5\tacc5\t0\n' > H.lookup

expect_status 0 "$QUELMO" prefixid H P
printf '3\t3\ta\n3\tb\n\n5\t\n7\t7\thead seven\n\n' > want; dump P > got; expect_same got want
[ "$(word P)" = 12 ] || fail "type word"
expect_status 0 "$QUELMO" suffixid H S --prefix abc
printf '3\ta\tabc\nb\tabc\n\n5\t\n7\thead seven\tabc\n\n' > want; dump S > got; expect_same got want
expect_status 0 "$QUELMO" prefixid H M --mapping-file H
printf '3\tacc3\ta\nacc3\tb\n\n5\t\n7\tacc7\thead seven\n\n' > want; dump M > got; expect_same got want

expect_status 0 "$QUELMO" prefixid H table.tsv --tsv --threads 1 --compressed 1
[ -e table.tsv.index ] || [ -e table.tsv.dbtype ] && fail "flat table left index or type"
# In key order (7 comes first in the data file), for any thread count.
printf '3\ta\n3\tb\n7\thead seven\n' > want; expect_same table.tsv want
expect_status 0 "$QUELMO" prefixid H CP --compressed 1
[ "$(word CP)" = $((0x8000000C)) ] || fail "compressed flag missing"

printf '3\tacc3\t0\n7\tacc7\t0\n' > partial.lookup
expect_status 1 "$QUELMO" prefixid H X --mapping-file partial.lookup
expect_contains err "Could not find key 5 in lookup"
finish
