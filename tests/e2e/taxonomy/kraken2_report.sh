#!/bin/bash
# The Kraken-style report reads like Kraken2's own: for the same read
# classification (Kraken2's, against a tiny Kraken2 database built from four
# genomes with taxa of the emboss NCBI dump) clade counts, own counts, taxa,
# names with their indentation and the main rank codes agree line by line.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
DUMP=/usr/share/EMBOSS/data/TAXONOMY
command -v kraken2-build > /dev/null || { fail "kraken2 is not installed"; finish; }
[ -f "$DUMP/nodes.dmp" ] || { fail "emboss-data is not installed"; finish; }

mkdir -p k2db/taxonomy
ln -s "$DUMP/nodes.dmp" k2db/taxonomy/nodes.dmp
ln -s "$DUMP/names.dmp" k2db/taxonomy/names.dmp
# Random genomes (fixed seed) and reads cut from them, plus unrelated reads.
awk 'BEGIN { srand(7); split("562 9606 10090 1280", taxa, " "); split("ACGT", b, "")
  for (t = 1; t <= 4; t++) { s = ""; for (i = 0; i < 20000; i++) s = s b[int(rand() * 4) + 1]
    printf ">g%s|kraken:taxid|%s\n%s\n", taxa[t], taxa[t], s > "genomes.fa"
    for (r = 0; r < (t == 4 ? 2 : 5); r++) { p = int(rand() * 19800); printf ">r%d_%s\n%s\n", n++, taxa[t], substr(s, p + 1, 150) > "reads.fa" } }
  for (r = 0; r < 3; r++) { s = ""; for (i = 0; i < 150; i++) s = s b[int(rand() * 4) + 1]; printf ">u%d\n%s\n", r, s > "reads.fa" } }'
kraken2-build --add-to-library genomes.fa --db k2db --no-masking > build.log 2>&1 || fail "kraken2-build library: $(tail -3 build.log)"
kraken2-build --build --db k2db --threads 2 >> build.log 2>&1 || fail "kraken2-build: $(tail -3 build.log)"
kraken2 --db k2db reads.fa --report kraken.report --output kraken.out > /dev/null 2> kraken.err || fail "kraken2 failed"

# The same classification as our taxonomy result database.
expect_status 0 "$QUELMO" createdb reads.fa reads
awk -F'\t' '{ print NR - 1 "\t" $3 "\tx\tx" }' kraken.out > taxres.tsv
expect_status 0 "$QUELMO" tsv2db taxres.tsv taxres --output-dbtype 8
expect_status 0 "$QUELMO" createdb genomes.fa tdb
for f in names nodes merged; do ln -s "$DUMP/$f.dmp" "tdb_$f.dmp"; done
printf '0\t562\n' > tdb_mapping
expect_status 0 "$QUELMO" taxonomyreport tdb taxres ours.report

# Compare by taxon: percentage (to Kraken's two decimals), clade and own
# counts, indented name; the rank where Kraken gives a main rank code.
norm() { awk -F'\t' -v ours="$2" 'BEGIN { code["species"]="S"; code["genus"]="G"; code["family"]="F"; code["order"]="O"; code["class"]="C"; code["phylum"]="P" }
  { r = $4; if (ours) r = (r in code) ? code[r] : "-"; else if (r !~ /^[SGFOCP]$/) r = "-"
    printf "%d\t%.2f\t%d\t%d\t%s\t%s\n", $5, $1, $2, $3, r, $6 }' "$1" | sort -n; }
norm kraken.report 0 > theirs.txt
norm ours.report 1 > ours.txt
[ "$(wc -l < ours.txt)" -gt 20 ] || fail "report too short: $(cat ours.report)"
expect_same ours.txt theirs.txt
finish
