#!/bin/bash
# lndb: absolute links for every file of the source; existing destination
# files are replaced by links, destination files without a source counterpart
# stay; a database that links one data file per input (split sequences and
# headers) is linked file for file. Linking a database onto itself is refused
# and keeps it readable.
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

printf '>x one\nACGTACGTAA\n' > one.fa; printf '>y two\nGGCCGGCCTT\n' > two.fa
expect_status 0 "$QUELMO" createdb one.fa two.fa S --createdb-mode 1
expect_status 0 "$QUELMO" lndb S SL
for s in .0 .1 .index _h.0 _h.1 _h.index _h.dbtype; do
  [ -L "SL$s" ] && cmp -s "S$s" "SL$s" || fail "SL$s does not link to S$s"
done
expect_status 0 "$QUELMO" convert2fasta SL SL.fa
[ "$(grep '^>' SL.fa | tr '\n' ' ')" = ">x one >y two " ] || fail "the headers of SL: $(grep '^>' SL.fa)"

# Again through the links: still links to A's files.
expect_status 0 "$QUELMO" lndb B C
[ "$(readlink C)" = "$(readlink B)" ] || fail "C does not link to A's data"

# Onto itself: the plain database and a database that is itself links.
expect_status 1 "$QUELMO" lndb A A
[ -f A ] && [ ! -L A ] || fail "A replaced"
expect_status 1 "$QUELMO" lndb B B
[ "$(dump B)" = "$(printf '1\tMKV')" ] || fail "lndb B B broke B"
finish
