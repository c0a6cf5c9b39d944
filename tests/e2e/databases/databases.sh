#!/bin/bash
# databases: the catalogue listings, the unknown-name error, and downloads of
# FASTA rows (UniProt, PDB, NR) from a loopback mirror (QUELMO_DATABASES_BASE_URL), with taxonomy,
# a failed and a truncated download.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/databases/mirror.inc"

expect_status 0 "$QUELMO" databases
cat out err > all
[ "$(grep -c '^- ' all)" = 21 ] || fail "catalogue rows: $(grep -c '^- ' all)"
# Name column 20 wide ("UniProtKB/Swiss-Prot"), type column 10 ("Nucleotide"),
# taxonomy right-aligned in 8.
grep -qP '^- UniRef100           \tAminoacid \t     yes\thttps://' all || fail "UniRef100 row: $(grep UniRef100 all)"
grep -qP '^- Pfam-A.seed         \tProfile   \t       -\t' all || fail "Pfam-A.seed row"
grep -qP '^- SILVA               \tNucleotide\t     yes\t' all || fail "SILVA row"
grep -qP '^  Name                \tType      \tTaxonomy\tUrl' all || fail "header: $(grep Name all)"
grep -q 'Cite: ' all && fail "short listing shows citations"

expect_status 0 "$QUELMO" databases --tsv
cat out err > tsv
[ "$(grep -cP '^[^\t]+\t(Aminoacid|Nucleotide|Profile)\t(true|false)\thttps?://[^\t]+$' tsv)" = 21 ] || fail "tsv: $(cat tsv)"
grep -qP '^NT\tNucleotide\tfalse\t' tsv || fail "NT tsv line"

expect_status 0 "$QUELMO" databases --help
cat out err > help
[ "$(grep -c '^  Cite: ' help)" = 21 ] || fail "detailed listing citations: $(grep -c Cite help)"
grep -q '^ By ' help || fail "no author line"
grep -A3 '^- PDB ' help | grep -q '^  The sequences of all entries of the Protein Data Bank.$' || fail "PDB description"

expect_status 1 "$QUELMO" databases uniprotkb/swiss-prot db tmp
cat out err > unknown
expect_contains unknown "Selected database uniprotkb/swiss-prot was not found"
[ ! -e db.dbtype ] && [ ! -e db ] || fail "an unknown name left a database"

# The mirror keeps each file under its path on the home server.
KB=www/pub/databases/uniprot/current_release/knowledgebase/complete
mkdir -p "$KB" www/pub/pdb/derived_data
printf '>sp|Q1|A_HUMAN Protein A OS=X OX=21 GN=a PE=1 SV=1\nMKVLAAGIVGLLLA\n>sp|Q2|B_MOUSE Protein B OS=Y OX=32 PE=2 SV=1\nMKILWAALLVTFLAG\n>sp|Q3|C Protein C without a taxon\nMKLLVLGLC\n' > sprot.fa
gzip -c sprot.fa > "$KB/uniprot_sprot.fasta.gz"
printf 'UniProt Knowledgebase Release 2026_01 of 01-Jan-2026\n' > "$KB/reldate.txt"
mirror_taxdump
serve_mirror
# A base address may end in a slash.
export QUELMO_DATABASES_BASE_URL="$QUELMO_DATABASES_BASE_URL/"

# A single quote in the paths passes through the script's quoting.
mkdir "it's"
expect_status 0 "$QUELMO" databases UniProtKB/Swiss-Prot "it's/sp" "it's/tmp"
[ -f "it's/sp.dbtype" ] || fail "Swiss-Prot not built: $(tail -5 out err)"
expect_status 0 "$QUELMO" convert2fasta "it's/sp" back.fa
expect_same back.fa sprot.fa
expect_same "it's/sp.version" "$KB/reldate.txt"
printf '0\t21\n1\t32\n2\t\n' > want_mapping
expect_same "it's/sp_mapping" want_mapping
[ -s "it's/sp_taxonomy" ] || fail "no taxonomy attached"
[ -z "$(find "it's/tmp/" -path '*/build/*')" ] || fail "build directory not emptied: $(find "it's/tmp/" -path '*/build/*')"
# A rerun with the database present rebuilds nothing.
touch -d '2000-01-01' "it's/sp.dbtype"
expect_status 0 "$QUELMO" databases UniProtKB/Swiss-Prot "it's/sp" "it's/tmp"
[ "$(date -d @"$(stat -c %Y "it's/sp.dbtype")" +%Y)" = 2000 ] || fail "a finished database was rebuilt"

# A file the mirror does not have, and a truncated gzip file: the run fails
# with the download message and leaves neither database nor version note.
expect_status 1 "$QUELMO" databases PDB pdb tmp
expect_contains out "Could not download http://127.0.0.1:$port/pub/pdb/derived_data/pdb_seqres.txt.gz to"
gzip -c sprot.fa | head -c 60 > www/pub/pdb/derived_data/pdb_seqres.txt.gz
expect_status 1 "$QUELMO" databases PDB pdb tmp
expect_contains out "Could not download http://127.0.0.1:$port/pub/pdb/derived_data/pdb_seqres.txt.gz to"
for f in pdb pdb.dbtype pdb.index pdb.version; do [ ! -e "$f" ] || fail "failed download left $f"; done
[ -z "$(find tmp -name 'pdb_seqres.txt.gz*')" ] || fail "the damaged download was kept: $(find tmp -name 'pdb_seqres*')"
# Once the mirror has the whole file, the same command finishes.
gzip -c sprot.fa > www/pub/pdb/derived_data/pdb_seqres.txt.gz
expect_status 0 "$QUELMO" databases PDB pdb tmp
expect_status 0 "$QUELMO" convert2fasta pdb pdb.fa
expect_same pdb.fa sprot.fa
[ -s pdb.version ] && [ ! -e pdb_mapping ] || fail "PDB version note or stray taxonomy"
# NR: sequences from nr.gz, taxa from the accession2taxid tables (accession
# first, organism name otherwise), the taxonomy from the mirror's dump.
A2T=www/pub/taxonomy/accession2taxid
mkdir -p www/blast/db/FASTA "$A2T"
printf '>A1.1 first [S22]\nMKV\n>B1.1 x [S22]\nMKI\n' > nr.fa
gzip -c nr.fa > www/blast/db/FASTA/nr.gz
printf 'accession\taccession.version\ttaxid\tgi\nA1\tA1.1\t21\t5\n' | gzip > "$A2T/prot.accession2taxid.gz"
printf 'accession\taccession.version\ttaxid\tgi\n' | gzip > "$A2T/pdb.accession2taxid.gz"
expect_status 0 "$QUELMO" databases NR nr tmp
printf '0\t21\n1\t22\n' > want_nr
expect_same nr_mapping want_nr
[ -s nr_taxonomy ] && [ ! -e nr.taxonomy.done ] || fail "NR taxonomy: $(ls nr*)"
stop_server
finish
