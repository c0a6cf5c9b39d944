#!/bin/bash
# Flags are only added (option bits 1-14 become type bits 17-30), bit 0 and
# bits 15 and up are dropped, and the compression bit stays as it was.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

# start word, --extended-dbtype, expected word
for row in "2147483648 6 2147876864" "0 1 0" "0 8 524288" "131072 4 393216" "1 65535 2147352577"; do
  set -- $row
  mkdb D 0 1 'MKV\n'
  dbtype D "$1"
  expect_status 0 "$QUELMO" setextendeddbtype D --extended-dbtype "$2"
  [ "$(word D)" = "$3" ] || fail "$1 + $2 gave $(word D), expected $3"
done

# Without a type file: the generic type plus the flags.
mkdb G 0 1 'x'; rm G.dbtype
expect_status 0 "$QUELMO" setextendeddbtype G --extended-dbtype 2
[ "$(word G)" = "131084" ] || fail "generic + 2 gave $(word G)"

# A type file of the wrong size is refused.
mkdb W 0 1 'x'; printf 'abc' > W.dbtype
expect_status 1 "$QUELMO" setextendeddbtype W --extended-dbtype 2
expect_contains err "It should have 4 bytes but it has 3 bytes."
finish
