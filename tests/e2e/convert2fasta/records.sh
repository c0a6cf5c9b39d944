#!/bin/bash
# convert2fasta writes one record per entry of the driving database in key
# order; a key missing from the other database is an error; a write that
# fails (full disk) is an error, not a short file with status 0.
. "$QUELMO_E2E_LIB"

printf '>b second\nKKKK\n>a first\nMMMM\n>c\n\n' > in.fa
expect_status 0 "$QUELMO" createdb in.fa db --shuffle 0
expect_status 0 "$QUELMO" convert2fasta db out.fa
printf '>b second\nKKKK\n>a first\nMMMM\n>c\n\n' > want.fa
expect_same out.fa want.fa

# Empty header entry: ">" alone.
printf '\n\0' > db_h; printf '0\t0\t2\n1\t0\t2\n2\t0\t2\n' > db_h.index
expect_status 0 "$QUELMO" convert2fasta db blank.fa
printf '>\nKKKK\n>\nMMMM\n>\n\n' > want_blank.fa
expect_same blank.fa want_blank.fa

# Header database lacking key 2.
printf '0\t0\t2\n1\t0\t2\n' > db_h.index
expect_status 1 "$QUELMO" convert2fasta db missing.fa
expect_contains err "Invalid database read for id="
expect_contains err "db_h does not match db: key 2 of db has no entry in db_h"
# ... and with the header keys driving, the sequence database lacks key 7.
printf '0\t0\t2\n7\t0\t2\n' > db_h.index
expect_status 1 "$QUELMO" convert2fasta db missing2.fa --use-header-file 1
expect_contains err "getEntryLen: local id ("
expect_contains err "db does not match db_h: key 7 of db_h has no entry in db"

# An empty database gives an empty file.
: > e; : > e.index; : > e_h; : > e_h.index; printf '\0\0\0\0' > e.dbtype; printf '\014\0\0\0' > e_h.dbtype
expect_status 0 "$QUELMO" convert2fasta e e.fa
[ -s e.fa ] && fail "empty database gave a non-empty file"

if [ -w /dev/full ]; then
    expect_status 0 "$QUELMO" createdb in.fa ok
    expect_status 1 "$QUELMO" convert2fasta ok /dev/full
    expect_contains err "/dev/full"
fi
# The same through a file size limit: writes fail part way (EFBIG).
head -c 300000 /dev/zero | tr '\0' 'A' | sed 's/^/>big\n/' > big.fa
expect_status 0 "$QUELMO" createdb big.fa bigdb
(trap '' XFSZ; ulimit -f 100; "$QUELMO" convert2fasta bigdb limited.fa > out 2> err)
[ $? -eq 1 ] || fail "convert2fasta ended with status 0 after a failed write"
expect_contains err "limited.fa"
expect_status 1 "$QUELMO" convert2fasta ok /nonexistent/dir/out.fa
expect_contains err "/nonexistent/dir/out.fa"
finish
