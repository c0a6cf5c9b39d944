#!/bin/bash
# rmdb deletes a database with its taxonomy companions and compressed-A3M
# files, so a later database of the same name never picks up an old mapping;
# the header database is a database of its own and stays.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb A 1 MKV h1 2 MLL h2
for s in .lookup .source _mapping _taxonomy _names.dmp _nodes.dmp _merged.dmp _ca3m.ffdata _header.ffindex; do echo x > "A$s"; done
expect_status 0 "$QUELMO" rmdb A
for s in "" .index .dbtype .lookup .source _mapping _taxonomy _names.dmp _nodes.dmp _merged.dmp _ca3m.ffdata _header.ffindex; do
  [ -e "A$s" ] && fail "rmdb left A$s"
done
for s in _h _h.index _h.dbtype; do [ -e "A$s" ] || fail "rmdb removed A$s"; done

# What stopped runs left under its staging name goes too (the half-replaced
# mark last); the header database's own staged files stay with it.
mkseqdb A 1 MKV h1 2 MLL h2
staged="A.unfinished A.unfinished.index A.unfinished.dbtype A.unfinished.lookup A.unfinished.0 A.unfinished.1
  A.unfinished.index.0 A.unfinished.index.1 A.unfinished_h A.unfinished_h.index A.unfinished.replacing"
for f in $staged A_h.unfinished A_h.unfinished.replacing; do echo x > "$f"; done
expect_status 0 "$QUELMO" rmdb A
for f in $staged; do [ -e "$f" ] && fail "rmdb left $f"; done
for f in A_h A_h.unfinished A_h.unfinished.replacing; do [ -e "$f" ] || fail "rmdb removed $f"; done

# Split data files go, a stray plain file beside them stays.
printf 'a\0' > S.0; printf 'b\0' > S.1; printf 'stray' > S
printf '1\t0\t2\n2\t2\t2\n' > S.index
expect_status 0 "$QUELMO" rmdb S
[ -e S.0 ] || [ -e S.1 ] || [ -e S.index ] && fail "split files left"
[ -e S ] || fail "stray plain file removed"

# Nothing to remove is no error.
expect_status 0 "$QUELMO" rmdb nothing_here
finish
