#!/bin/bash
# gzip, bzip2 and standard input give the same databases as the plain file;
# a database of FASTA texts (from tar2db) is read entry by entry.
. "$QUELMO_E2E_LIB"

cp "$QUELMO_FIXTURES/import/globins45.fa" g.fa
gzip -c g.fa > g.fa.gz
bzip2 -c g.fa > g.fa.bz2
expect_status 0 "$QUELMO" createdb g.fa plain
for input in g.fa.gz g.fa.bz2; do
    expect_status 0 "$QUELMO" createdb "$input" "db_$input"
    for s in "" .index _h _h.index .lookup .dbtype; do
        expect_same "plain$s" "db_$input$s"
    done
done
expect_status 0 "$QUELMO" createdb stdin fromstdin < g.fa
expect_same plain fromstdin
printf '0\tstdin\n' > want.source
expect_same fromstdin.source want.source

# Database input: two FASTA files packed into a tar archive and imported.
printf '>x1\nACDE\n' > x.fa
printf '>y1\nGGGG\n>y2\nKKKK\n' > y.fa
tar cf xy.tar x.fa y.fa
expect_status 0 "$QUELMO" tar2db xy.tar packed --output-dbtype 12 --threads 1
expect_status 0 "$QUELMO" createdb packed fromdb --shuffle 0 --createdb-mode 1
expect_contains out "Database type: Aminoacid"
printf '0\tx.fa\n1\ty.fa\n' > want.source
expect_same fromdb.source want.source
printf '0\tx1\t0\n1\ty1\t1\n2\ty2\t1\n' > want.lookup
expect_same fromdb.lookup want.lookup
expect_status 1 "$QUELMO" createdb packed x.fa two
expect_contains err "Only one database can be used with database input"
finish
