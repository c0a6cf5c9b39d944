#!/bin/bash
# aliasdb: relative links named after the alias in the folder that really
# holds each file; the alias stays valid when that folder moves. An alias
# that names the database itself is refused.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkdir dir1 dir2
(cd dir1 && mkseqdb db 4 MKV h1)
expect_status 0 "$QUELMO" aliasdb dir1/db dir2/alias
for s in "" .index .dbtype _h _h.index _h.dbtype; do
  [ -L "dir1/alias$s" ] || fail "dir1/alias$s missing"
  [ "$(readlink "dir1/alias$s")" = "db$s" ] || fail "dir1/alias$s -> $(readlink "dir1/alias$s")"
done
[ -e dir2/alias ] && fail "alias created in dir2"
mv dir1 moved
[ "$(dump moved/alias)" = "$(printf '4\tMKV')" ] || fail "alias broken after the move"

# Through a link: the alias goes where the file really lives.
"$QUELMO" lndb moved/db linked >/dev/null 2>&1
expect_status 0 "$QUELMO" aliasdb linked other
[ -L moved/other.index ] || fail "alias not next to the real file"

expect_status 1 "$QUELMO" aliasdb moved/db db
[ -L moved/db ] && fail "database replaced by a link to itself"
[ "$(dump moved/db)" = "$(printf '4\tMKV')" ] || fail "aliasdb onto itself broke the db"
finish
