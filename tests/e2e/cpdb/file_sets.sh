#!/bin/bash
# cpdb copies every file of a database, header database and taxonomy
# included; the copy is complete after the source is removed. Companions the
# source lacks do not survive from an earlier database under the destination
# name. A database that links one data file per input (split sequences and
# headers) is copied file for file. Copying onto itself (same name, or a
# destination that links to the source) is refused and loses nothing.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb A 1 MKV h1 2 MLL h2
for s in .lookup .source _mapping _taxonomy _names.dmp _nodes.dmp _merged.dmp _ca3m.ffdata; do echo "x$s" > "A$s"; done
mkdir sub
expect_status 0 "$QUELMO" cpdb A sub/B
for s in "" .index .dbtype _h _h.index _h.dbtype .lookup .source _mapping _taxonomy _names.dmp _nodes.dmp _merged.dmp _ca3m.ffdata; do
  cmp -s "A$s" "sub/B$s" || fail "sub/B$s is not a copy of A$s"
  [ -L "sub/B$s" ] && fail "sub/B$s is a link"
done
expect_status 0 "$QUELMO" rmdb A
expect_status 0 "$QUELMO" rmdb A_h
[ "$(dump sub/B)" = "$(printf '1\tMKV\n\n2\tMLL\n')" ] || fail "copy incomplete: $(dump sub/B)"

printf '>x one\nACGTACGTAA\n' > one.fa; printf '>y two\nGGCCGGCCTT\n' > two.fa
expect_status 0 "$QUELMO" createdb one.fa two.fa S --createdb-mode 1
expect_status 0 "$QUELMO" cpdb S SC
for s in .0 .1 _h.0 _h.1; do
  [ -f "SC$s" ] && [ ! -L "SC$s" ] && cmp -s "S$s" "SC$s" || fail "SC$s is not a copy of S$s"
done
expect_status 0 "$QUELMO" convert2fasta SC SC.fa
[ "$(grep '^>' SC.fa | tr '\n' ' ')" = ">x one >y two " ] || fail "the headers of SC: $(grep '^>' SC.fa)"

# Stale companions under the destination name go.
mkdb C 0 3 'MK\n'
echo old > D_mapping; echo old > D.lookup
expect_status 0 "$QUELMO" cpdb C D
[ -e D_mapping ] && fail "stale D_mapping kept"
[ -e D.lookup ] && fail "stale D.lookup kept"

# Onto itself.
expect_status 1 "$QUELMO" cpdb C C
expect_contains err "choose another output name"
[ "$(dump C)" = "$(printf '3\tMK')" ] || fail "cpdb C C lost C"
"$QUELMO" lndb C L >/dev/null 2>&1
expect_status 1 "$QUELMO" cpdb C L
[ "$(dump C)" = "$(printf '3\tMK')" ] || fail "cpdb onto a link to C lost C"
finish
