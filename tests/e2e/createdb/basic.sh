#!/bin/bash
# A two-record protein FASTA becomes a sequence database with header database,
# lookup and source; dbtype names it and convert2fasta restores the text.
. "$QUELMO_E2E_LIB"

printf '>s1 desc one\nACDEFGHIKL\n>s2\nMNPQRSTVWY\n' > in.fa
expect_status 0 "$QUELMO" createdb in.fa db
for f in db db.index db.dbtype db_h db_h.index db_h.dbtype db.lookup db.source; do
    [ -f "$f" ] || fail "missing $f"
done
printf '0\t0\t12\n1\t12\t12\n' > want.index
expect_same db.index want.index
printf '0\t0\t13\n1\t13\t4\n' > want_h.index
expect_same db_h.index want_h.index
printf 'ACDEFGHIKL\n\0MNPQRSTVWY\n\0' > want.data
expect_same db want.data
printf 's1 desc one\n\0s2\n\0' > want_h.data
expect_same db_h want_h.data
printf '0\ts1\t0\n1\ts2\t0\n' > want.lookup
expect_same db.lookup want.lookup
printf '0\tin.fa\n' > want.source
expect_same db.source want.source
[ "$(od -An -tu4 db.dbtype | tr -d ' ')" = 0 ] || fail "sequence type word is not 0"
[ "$(od -An -tu4 db_h.dbtype | tr -d ' ')" = 12 ] || fail "header type word is not 12"

expect_status 0 "$QUELMO" dbtype db
printf 'Aminoacid' > want.type
expect_same out want.type

expect_status 0 "$QUELMO" convert2fasta db out.fa
expect_same out.fa in.fa

# Header details: two blanks are kept, a tab between name and description
# becomes one blank; a folder in the path is dropped from the source name.
mkdir sub
printf '>a  two blanks\nAC\n>b\tafter tab\nGG\n' > sub/h.fa
expect_status 0 "$QUELMO" createdb sub/h.fa h --shuffle 0
printf 'a  two blanks\n\0b after tab\n\0' > want_hh
expect_same h_h want_hh
printf '0\th.fa\n' > want_hs
expect_same h.source want_hs
finish
