#!/bin/bash
# databases: the rows with a taxonomy of their own (GTDB's rank tokens,
# SILVA's name paths) and Kalamari (genomes fetched by accession, taxa from
# its table), built from a loopback mirror (QUELMO_DATABASES_BASE_URL).
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/databases/mirror.inc"

# GTDB: an archive of per-genome protein files and the two taxonomy tables.
G=www/releases/latest
mkdir -p "$G/genomic_files_reps" faa/protein_faa_reps/bacteria faa/protein_faa_reps/archaea
printf '>p1 first\nMKVLAAGIVG\n>p2 second\nMKILWAALLV\n' | gzip > faa/protein_faa_reps/bacteria/RS_GCF_000001.1_protein.faa.gz
printf '>p3\nMRVLSAGLVG\n' | gzip > faa/protein_faa_reps/bacteria/GB_GCA_000002.1_protein.faa.gz
printf 'read me\n' > faa/protein_faa_reps/README
printf '>p4\nMPEEKSAVTAL\n' | gzip > faa/protein_faa_reps/archaea/RS_GCF_000003.1_protein.faa.gz
tar -czf "$G/genomic_files_reps/gtdb_proteins_aa_reps.tar.gz" -C faa protein_faa_reps/bacteria/RS_GCF_000001.1_protein.faa.gz \
  protein_faa_reps/bacteria/GB_GCA_000002.1_protein.faa.gz protein_faa_reps/README \
  protein_faa_reps/archaea/RS_GCF_000003.1_protein.faa.gz
LINEAGE='d__Bacteria;p__Pseudomonadota;c__Gammaproteobacteria;o__Enterobacterales;f__Enterobacteriaceae;g__Escherichia'
printf 'RS_GCF_000001.1\t%s;s__Escherichia coli\nGB_GCA_000002.1\t%s;s__Escherichia fergusonii\n' "$LINEAGE" "$LINEAGE" \
  | gzip > "$G/bac120_taxonomy.tsv.gz"
printf 'RS_GCF_000003.1\td__Archaea;p__Halobacteriota_A;c__Halobacteria;o__Halobacteriales;f__Haloferacaceae;g__Haloferax;s__Haloferax volcanii\n' \
  | gzip > "$G/ar53_taxonomy.tsv.gz"
printf 'v220\n' > "$G/VERSION.txt"

# SILVA: sequences, the name-path table (a child before its parent) and the
# accession-to-taxon table of release 138.
S=www/fileadmin/silva_databases/release_138
mkdir -p "$S/Exports/taxonomy"
printf '>AB000001.1.1500 Bacteria;Firmicutes;Bacilli;\nACGUACGUUAGC\n>AB000002.1.1400 Archaea;Euryarchaeota;\nGGCUAACGUA\n' > silva.fa
gzip -c silva.fa > "$S/Exports/SILVA_138_SSURef_NR99_tax_silva.fasta.gz"
printf 'Archaea;\t2\tdomain\t\t119\nBacteria;\t3\tdomain\t\t119\nBacteria;Firmicutes;Bacilli;\t11\tclass\t\t119\nBacteria;Firmicutes;\t10\tphylum\t\t119\nArchaea;Euryarchaeota;\t20\tphylum\t\t119\n' \
  | gzip > "$S/Exports/taxonomy/tax_slv_ssu_138.txt.gz"
printf 'AB000001.1.1500\t11\nAB000002.1.1400\t20\n' | gzip > "$S/Exports/taxonomy/tax_slv_ssu_138.acc_taxid.gz"
printf 'SILVA release 138\n' > "$S/README.txt"

# Kalamari: its table (a name with dots, a placeholder accession) and the
# genomes the E-utilities give for the accessions; the NCBI dump for taxonomy.
K=www/lskatz/Kalamari/v3.7/src
mkdir -p "$K" www/entrez/eutils
printf 'scientificName\tnuccoreAcc\ttaxid\nEscherichia coli str. K-12\tNC_000913.3\t21\nPlaceholder\tXXX000001.1\t1\nS. thirtytwo\tNC_003210.1\t32\n' > "$K/chromosomes.tsv"
printf '<!DOCTYPE html>\n<html><body>Service unavailable</body></html>\n' > www/entrez/eutils/efetch.fcgi
mirror_taxdump
serve_mirror

# GTDB: proteins from the archive (the README left out), each mapped to the
# species of its genome; ids in order of first appearance, bacteria first,
# one id per token however many lines carry it.
expect_status 0 "$QUELMO" databases GTDB gtdb gtdb_tmp
expect_fasta gtdb '>p1 first\nMKVLAAGIVG\n>p2 second\nMKILWAALLV\n>p3\nMRVLSAGLVG\n>p4\nMPEEKSAVTAL\n'
cut -f 2 gtdb.source > gtdb_sources
printf 'RS_GCF_000001.1\nGB_GCA_000002.1\nRS_GCF_000003.1\n' > want_sources
expect_same gtdb_sources want_sources
sort -n gtdb_mapping > gtdb_map
printf '0\t8\n1\t8\n2\t9\n3\t16\n' > want_gtdb_map
expect_same gtdb_map want_gtdb_map
D=gtdb_tmp/latest/taxonomy
# node ID PARENT RANK: one nodes.dmp line.
node() { printf '%s\t|\t%s\t|\t%s\t|\t-\t|\n' "$@"; }
# lineage FIRST-ID: a chain of the seven ranks below the root.
lineage() {
  i=$1 parent=1
  for rank in superkingdom phylum class order family genus species; do
    node "$i" "$parent" "$rank"
    parent=$i i=$((i + 1))
  done
}
{ node 1 1 "no rank"; lineage 2; node 9 7 species; lineage 10; } > want_nodes
expect_same "$D/nodes.dmp" want_nodes
grep -P '^11\t\|\tHalobacteriota A\t\|\t-\t\|\tscientific name\t\|$' "$D/names.dmp" > /dev/null || fail "GTDB names: $(cat "$D/names.dmp")"
grep -P '^9\t\|\tEscherichia fergusonii\t\|' "$D/names.dmp" > /dev/null || fail "GTDB species name"
printf 'RS_GCF_000001.1\t8\nGB_GCA_000002.1\t9\nRS_GCF_000003.1\t16\n' > want_genomes
expect_same "$D/mapping_genomes" want_genomes
[ -s gtdb_taxonomy ] || fail "GTDB taxonomy not attached"
expect_same gtdb.version "$G/VERSION.txt"
# The report over the database names the lineage built from the tokens.
expect_status 0 "$QUELMO" taxonomyreport gtdb gtdb gtdb_report
grep -qP '\tspecies\t16\t +Haloferax volcanii$' gtdb_report || fail "GTDB report: $(cat gtdb_report)"
# With --remove-tmp-files the same database, and the run directory keeps only
# the downloads marker and the archive.
expect_status 0 "$QUELMO" databases GTDB gtdb2 gtdb2_tmp --remove-tmp-files 1
expect_same gtdb2_mapping gtdb_mapping
[ -s gtdb2_taxonomy ] || fail "GTDB taxonomy not attached with --remove-tmp-files"
(cd gtdb2_tmp/latest/ && ls) > left
printf 'download.done\ngtdb.tar.gz\n' > want_left
expect_same left want_left

# SILVA: a parent found however the table is ordered, "domain" written as
# superkingdom, sequences mapped through the accession table.
expect_status 0 "$QUELMO" databases SILVA silva silva_tmp
expect_fasta silva "$(cat silva.fa)\n"
printf '\001\0\0\0' > nucleotide_type
expect_same silva.dbtype nucleotide_type
D=silva_tmp/latest/taxonomy
{ node 1 1 "no rank"; node 2 1 superkingdom; node 3 1 superkingdom; node 11 10 class; node 10 3 phylum; node 20 2 phylum; } \
  > want_silva_nodes
expect_same "$D/nodes.dmp" want_silva_nodes
printf '1\t|\troot\t|\t-\t|\tscientific name\t|\n2\t|\tArchaea\t|\t-\t|\tscientific name\t|\n3\t|\tBacteria\t|\t-\t|\tscientific name\t|\n11\t|\tBacilli\t|\t-\t|\tscientific name\t|\n10\t|\tFirmicutes\t|\t-\t|\tscientific name\t|\n20\t|\tEuryarchaeota\t|\t-\t|\tscientific name\t|\n' > want_silva_names
expect_same "$D/names.dmp" want_silva_names
sort -n silva_mapping > silva_map
printf '0\t11\n1\t20\n' > want_silva_map
expect_same silva_map want_silva_map
[ -s silva_taxonomy ] || fail "SILVA taxonomy not attached"
expect_same silva.version "$S/README.txt"

# Kalamari: an error page instead of genomes ends the run with the message
# and no database; once the service answers, the rerun fetches only the
# genomes and tags every header with its accession's taxon.
expect_status 1 "$QUELMO" databases Kalamari kal kal_tmp
expect_contains out "Could not download genomes from NCBI. Please try again later."
[ ! -e kal.dbtype ] && [ ! -e kal.version ] && [ ! -e kal_tmp/latest/kalamari.fasta ] || fail "an error page gave a database"
printf '>NC_000913.3 Escherichia coli K-12\nACGTACGTTT\n>NC_003210.1 S. thirtytwo\nACGGTTAC\n' > www/entrez/eutils/efetch.fcgi
rm "$K/chromosomes.tsv"
expect_status 0 "$QUELMO" databases Kalamari kal kal_tmp
expect_fasta kal '>NC_000913.3 Escherichia coli K-12 TaxID=21 \nACGTACGTTT\n>NC_003210.1 S. thirtytwo TaxID=32 \nACGGTTAC\n'
printf '0\t21\n1\t32\n' > want_kal_map
expect_same kal_mapping want_kal_map
grep -q '^3\.7 [0-9][0-9]*$' kal.version || fail "Kalamari version: $(cat kal.version)"

# An accession that is not one never reaches the web address.
printf 'scientificName\tnuccoreAcc\ttaxid\nBad\tNC_1&db=x\t21\n' > "$K/chromosomes.tsv"
expect_status 1 "$QUELMO" databases Kalamari kal2 kal2_tmp
expect_contains out "Error: kalamari.tsv holds no accessions or unexpected characters in them"
[ "$(grep -c efetch "$T/server.log")" = 2 ] || fail "genome fetches: $(grep efetch "$T/server.log")"
[ ! -e kal2.dbtype ] || fail "a bad accession gave a database"
stop_server
finish
