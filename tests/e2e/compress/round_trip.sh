#!/bin/bash
# compress then decompress gives back the database byte for byte; type flags
# survive and only bit 31 changes; repeated calls create nothing.
. "$QUELMO_E2E_LIB"

typeword() { od -An -tu4 "$1.dbtype" | tr -d ' '; }

expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/import/globins45.fa" db
expect_status 0 "$QUELMO" compress db cdb --threads 1
[ "$(typeword cdb)" = $((0x80000000)) ] || fail "compressed type word $(typeword cdb)"
[ -e cdb_h ] && fail "header database copied"
cmp -s db cdb && fail "entries were not compressed"
expect_status 0 "$QUELMO" decompress cdb ddb --threads 1
for s in "" .index .dbtype; do
    expect_same "db$s" "ddb$s"
done

# Several threads: split data files, one index over all of them, same text.
for i in $(seq 1 10); do printf '>e%d\nMKV%d\n' "$i" "$i"; done | tr 0-9 A-J > ten.fa
expect_status 0 "$QUELMO" createdb ten.fa ten --shuffle 0
expect_status 0 "$QUELMO" compress ten cten --threads 4
for k in 0 1 2 3; do [ -e "cten.$k" ] || fail "missing cten.$k"; done
expect_status 0 "$QUELMO" decompress cten dten --threads 4
for s in "" .index .dbtype; do cp "ten_h$s" "dten_h$s"; done
expect_status 0 "$QUELMO" convert2fasta dten dten.fa
expect_status 0 "$QUELMO" convert2fasta ten ten.fa
expect_same ten.fa dten.fa
cut -f1 dten.index > keys; seq 0 9 > want.keys
expect_same keys want.keys

expect_status 0 "$QUELMO" compress cdb again
expect_contains out "Database is already compressed."
[ -e again ] || [ -e again.index ] || [ -e again.dbtype ] && fail "output created for a compressed input"
expect_status 0 "$QUELMO" decompress db again
expect_contains out "Database is already decompressed."
[ -e again ] || [ -e again.index ] || [ -e again.dbtype ] && fail "output created for a plain input"

# Extended flags stay: a profile-typed word with flag 4.
printf '\002\000\004\000' > db.dbtype
expect_status 0 "$QUELMO" compress db pdb --threads 1
[ "$(typeword pdb)" = $((0x80040002)) ] || fail "flags lost: $(typeword pdb)"
finish
