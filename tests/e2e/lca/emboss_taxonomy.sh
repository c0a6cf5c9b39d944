#!/bin/bash
# lca and majoritylca on the full NCBI taxonomy dump that Debian's emboss-data
# ships: the binary image written by createbintaxonomy answers exactly like the
# dump files, and well-known taxa meet where biology says they do.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../taxonomy/taxdb.bash"
DUMP=/usr/share/EMBOSS/data/TAXONOMY
[ -f "$DUMP/nodes.dmp" ] || { fail "emboss-data is not installed ($DUMP)"; finish; }

printf '>human\nMKV\n>mouse\nMKI\n>ecoli\nMKL\n>none\nMKA\n' > t.fa
expect_status 0 "$QUELMO" createdb t.fa tdb
# createdb numbers entries in file order.
printf '0\t9606\n1\t10090\n2\t562\n3\t0\n' > tdb_mapping
expect_status 0 "$QUELMO" createbintaxonomy "$DUMP/names.dmp" "$DUMP/nodes.dmp" "$DUMP/merged.dmp" tdb_taxonomy
[ -s tdb_taxonomy ] || fail "no binary taxonomy written"

# Alignment-style result lines: target key, score, identity, e-value.
printf '%s\n' "0	0	90	1e-30" "0	1	80	1e-20" "1	0	70	1e-10" "1	2	60	1e-5" "2	3	50	1e-3" \
    "3	0	40	1e-9" "3	0	40	1e-9" "3	1	30	1e-2" > hits.tsv
# key<TAB>line: tsv2db joins neighbouring lines of a key into one entry.
awk -F'\t' '{ print $1 "\t" $2 "\t" $3 "\t" $4 "\t" $5 }' hits.tsv > res.tsv
expect_status 0 "$QUELMO" tsv2db res.tsv res --output-dbtype 5

expect_status 0 "$QUELMO" lca tdb res taxa --tax-lineage 1 --lca-ranks genus,species
entries taxa > from_image
# Well-known meeting points: human+mouse at Euarchontoglires, human+E. coli at
# cellular organisms, an unmapped target alone is unclassified.
awk -F'\t' '$1 == 0 { print $2, $3, $4 }' from_image | grep -qx "314146 superorder Euarchontoglires" ||
    fail "human and mouse: $(awk -F'\t' '$1 == 0' from_image)"
awk -F'\t' '$1 == 1 { print $2, $4 }' from_image | grep -qx "131567 cellular organisms" ||
    fail "human and E. coli: $(awk -F'\t' '$1 == 1' from_image)"
awk -F'\t' '$1 == 2' from_image | grep -qP '^2\t0\tno rank\tunclassified\t\t$' ||
    fail "unmapped target: $(awk -F'\t' '$1 == 2' from_image | cat -A)"
grep -q "Taxonomy for 1 out of 8 entries not found" out || fail "summary line: $(grep Taxonomy out)"
lineage=$(awk -F'\t' '$1 == 0 { print $6 }' from_image)
case "$lineage" in
*";-_Euarchontoglires") ;;
*) fail "lineage of Euarchontoglires: $lineage" ;;
esac
# Species-level taxon: genus and species columns.
printf '0\t0\n' > one.tsv
expect_status 0 "$QUELMO" tsv2db one.tsv one --output-dbtype 5
expect_status 0 "$QUELMO" lca tdb one onetaxa --lca-ranks genus,species --tax-lineage 2
entries onetaxa | grep -qP '^0\t9606\tspecies\tHomo sapiens\tHomo;Homo sapiens\t[0-9;]*;9605;9606$' ||
    fail "ranks and lineage of human: $(entries onetaxa)"

# The same answers from the dump files (no binary image beside the database).
mkdir dumps
for f in names nodes merged; do ln -s "$DUMP/$f.dmp" "dumps/tdb_$f.dmp"; done
for f in tdb tdb.index tdb.dbtype tdb_h tdb_h.index tdb_h.dbtype tdb_mapping; do ln -s "$PWD/$f" dumps/; done
expect_status 0 "$QUELMO" lca dumps/tdb res taxa2 --tax-lineage 1 --lca-ranks genus,species
grep -q "Loading NCBI taxonomy" out || fail "the dump files were not read"
entries taxa2 > from_dumps
expect_same from_dumps from_image

# Weighted majority: two hits on human and one on mouse pick human at share
# 0.5 and their common superorder when 0.7 is required.
expect_status 0 "$QUELMO" majoritylca tdb res maj --majority 0.5 --vote-mode 0
awk -F'\t' '$1 == 3 { print $2 }' <(entries maj) | grep -qx 9606 || fail "majority 0.5: $(entries maj)"
expect_status 0 "$QUELMO" majoritylca tdb res maj7 --majority 0.7 --vote-mode 0
awk -F'\t' '$1 == 3 { print $2 }' <(entries maj7) | grep -qx 314146 || fail "majority 0.7: $(entries maj7)"
# Prefilter results cannot carry e-values: vote mode 1 falls back to 0.
awk -F'\t' '{ print $1 "\t" $2 "\t" $3 "\t0" }' res.tsv > pref.tsv
expect_status 0 "$QUELMO" tsv2db pref.tsv pref --output-dbtype 7
expect_status 0 "$QUELMO" majoritylca tdb pref majp --vote-mode 1
expect_contains out "Prefilter input can only be used with --vote-mode 0 or 2"

# A target without taxonomy companions is refused before any work.
expect_status 0 "$QUELMO" createdb t.fa bare
expect_status 1 "$QUELMO" lca bare res none
expect_contains err 'Input taxonomy database "bare" is missing files:'
finish
