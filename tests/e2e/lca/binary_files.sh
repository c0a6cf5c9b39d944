#!/bin/bash
# createbintaxmapping and createbintaxonomy: binary forms that read back the
# same, written completely or not at all.
. "$QUELMO_E2E_LIB"
printf '1\t|\t1\t|\tno rank\t|\t\t|\n2\t|\t1\t|\tspecies\t|\t\t|\n' > nodes.dmp
printf '1\t|\troot\t|\t\t|\tscientific name\t|\n2\t|\tTwo\t|\t\t|\tscientific name\t|\n' > names.dmp
: > merged.dmp

printf '7\t2\n3\t2\n5\t1\n3\t9\n' > text_mapping
expect_status 0 "$QUELMO" createbintaxmapping text_mapping bin_mapping
# magic, then the pairs sorted by key (equal keys in input order).
printf '\x13\x00\x17\x0c\x00' > want
for p in "3 2" "3 9" "5 1" "7 2"; do
    set -- $p
    printf "$(printf '\\x%02x\\x00\\x00\\x00\\x%02x\\x00\\x00\\x00' "$1" "$2")" >> want
done
expect_same bin_mapping want
expect_status 0 "$QUELMO" createbintaxmapping bin_mapping again
expect_same again bin_mapping

expect_status 0 "$QUELMO" createbintaxonomy names.dmp nodes.dmp merged.dmp db_taxonomy
[ -s db_taxonomy ] || fail "no taxonomy image"
expect_status 1 "$QUELMO" createbintaxonomy names.dmp nodes.dmp merged.dmp no/such/dir/x_taxonomy
expect_contains err "Output directory no/such/dir of no/such/dir/x_taxonomy does not exist"
# A broken dump writes nothing.
printf '1\t|\t1\t|\tno rank\t|\n-3\t|\t1\t|\tspecies\t|\n' > bad_nodes.dmp
expect_status 1 "$QUELMO" createbintaxonomy names.dmp bad_nodes.dmp merged.dmp bad_taxonomy
expect_contains err "bad_nodes.dmp line 2"
[ ! -e bad_taxonomy ] && [ ! -e bad_taxonomy.tmp ] || fail "a failed run left a taxonomy file"
finish
