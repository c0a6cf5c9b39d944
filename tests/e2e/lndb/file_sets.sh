#!/bin/bash
# lndb: absolute links for every file of the source; existing destination
# files are replaced by links, destination files without a source counterpart
# stay. Linking a database onto itself is refused and keeps it readable.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb A 1 MKV h1
printf '1\t9606\n' > A_mapping
echo old > B.index; echo keep > B.extra; echo keep > B.lookup
expect_status 0 "$QUELMO" lndb A B
for s in "" .index .dbtype _h _h.index _h.dbtype _mapping; do
  [ -L "B$s" ] || fail "B$s is not a link"
  case "$(readlink "B$s")" in /*) ;; *) fail "B$s link is not absolute";; esac
  cmp -s "A$s" "B$s" || fail "B$s does not reach A$s"
done
[ -L B.lookup ] && fail "B.lookup replaced though A has none"
expect_contains B.extra keep

# Again through the links: still links to A's files.
expect_status 0 "$QUELMO" lndb B C
[ "$(readlink C)" = "$(readlink B)" ] || fail "C does not link to A's data"

# Onto itself: the plain database and a database that is itself links.
expect_status 1 "$QUELMO" lndb A A
[ -f A ] && [ ! -L A ] || fail "A replaced"
expect_status 1 "$QUELMO" lndb B B
[ "$(dump B)" = "$(printf '1\tMKV')" ] || fail "lndb B B broke B"
finish
