#!/bin/bash
# dbtype prints the base type name of a type word, without a line feed.
. "$QUELMO_E2E_LIB"

word() { # value name: writes name.dbtype as a little-endian 32-bit word
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))" > "$2.dbtype"
}
# type word | expected name
rows=(
  "0|Aminoacid" "1|Nucleotide" "$((0x80000000))|Aminoacid" "$((0x40002))|Profile" "5|Alignment"
  "6|Clustering" "7|Prefilter" "11|MSA" "12|Generic" "13|Unknown" "14|Bi-directional prefilter"
  "17|Flatfile" "21|Unknown" "$((0x80000011))|Flatfile"
)
for row in "${rows[@]}"; do
    IFS='|' read -r value name <<< "$row"
    word "$value" db
    expect_status 0 "$QUELMO" dbtype db
    printf '%s' "$name" > expected
    expect_same out expected
done

rm db.dbtype
expect_status 0 "$QUELMO" dbtype db
printf 'Generic' > expected
expect_same out expected

printf 'abc' > short.dbtype
expect_status 1 "$QUELMO" dbtype short
printf 'abcde' > long.dbtype
expect_status 1 "$QUELMO" dbtype long
finish
