#!/bin/bash
# rmdb deletes a database with its taxonomy companions and compressed-A3M
# files, so a later database of the same name never picks up an old mapping;
# the header database is a database of its own and stays; data files that
# are links go even when they no longer reach a file.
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

# Data files that are links go whether or not they still reach a file:
# pieces linked to their source's data after the source was removed, and
# numbered data links of a database whose files are gone. The name is free
# for a new split afterwards; a link of the user's at a name without a
# database is still refused, and what it names stays.
mkseqdb L 1 MKVLAAGIVGLLLAWQRSTVNDEHGKMKVLAAGIVG h1 2 MLLWQRSTVNDEHGKACDEFGHIKLMNPQRST h2
split() { "$QUELMO" splitsequence L "$1" --max-seq-len 12 --sequence-overlap 2 -v 1; }
expect_status 0 split Lp
[ -L Lp ] || fail "the pieces do not link to their source's data"
expect_status 0 "$QUELMO" cpdb L L_kept -v 1
expect_status 0 "$QUELMO" rmdb L
expect_status 0 "$QUELMO" rmdb Lp
ln -s "$T/gone.0" D.0; ln -s "$T/gone.1" D.1
printf '1\t0\t2\n2\t2\t2\n' > D.index; printf '\0\0\0\0' > D.dbtype
expect_status 0 "$QUELMO" rmdb D
for f in Lp Lp.index Lp.dbtype Lp.source D.0 D.1 D.index D.dbtype; do
    { [ -e "$f" ] || [ -L "$f" ]; } && fail "rmdb left $f"
done
expect_status 0 "$QUELMO" mvdb L_kept L -v 1
expect_status 0 split Lp
expect_status 0 "$QUELMO" convert2fasta Lp again.fa -v 1
expect_status 0 split fresh
expect_status 0 "$QUELMO" convert2fasta fresh fresh.fa -v 1
expect_same again.fa fresh.fa
echo keep > mine
ln -s "$T/mine" U
expect_status 1 split U
expect_contains err "Output U is a symbolic link or not a regular file"
[ "$(cat mine)" = keep ] || fail "splitsequence wrote through a link of the user's"

# Nothing to remove is no error.
expect_status 0 "$QUELMO" rmdb nothing_here
finish
