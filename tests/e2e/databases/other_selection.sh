#!/bin/bash
# databases: another catalogue row downloaded to the name of an existing
# database replaces it with the new row's sequences and release note (it was
# kept, and the run ended as if it had made it); a rerun of the row that made
# the database still rebuilds nothing.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/databases/mirror.inc"

KB=www/pub/databases/uniprot/current_release/knowledgebase/complete
mkdir -p "$KB" www/pub/pdb/derived_data
printf '>sp|Q1|A_HUMAN Protein A OS=X OX=21\nMKVLAAGIVGLLLA\n>sp|Q2|B_MOUSE Protein B OS=Y OX=32\nMKILWAALLVTFLAG\n' > sprot.fa
gzip -c sprot.fa > "$KB/uniprot_sprot.fasta.gz"
printf 'UniProt Knowledgebase Release 2026_01 of 01-Jan-2026\n' > "$KB/reldate.txt"
printf '>101m_A mol:protein length:154  MYOGLOBIN\nMVLSEGEWQLVLHVWAKVEAD\n' > pdb.fa
gzip -c pdb.fa > www/pub/pdb/derived_data/pdb_seqres.txt.gz
mirror_taxdump
serve_mirror

expect_status 0 "$QUELMO" databases PDB db tmp
expect_fasta db '>101m_A mol:protein length:154  MYOGLOBIN\nMVLSEGEWQLVLHVWAKVEAD\n'
expect_status 0 "$QUELMO" databases UniProtKB/Swiss-Prot db tmp
expect_fasta db '>sp|Q1|A_HUMAN Protein A OS=X OX=21\nMKVLAAGIVGLLLA\n>sp|Q2|B_MOUSE Protein B OS=Y OX=32\nMKILWAALLVTFLAG\n'
expect_same db.version "$KB/reldate.txt"

# The same row again: the database it placed stays as it is.
touch -d '2000-01-01' db.dbtype
expect_status 0 "$QUELMO" databases UniProtKB/Swiss-Prot db tmp
[ "$(date -d @"$(stat -c %Y db.dbtype)" +%Y)" = 2000 ] || fail "a finished database was rebuilt"
# PDB again, after Swiss-Prot took the name: PDB's sequences come back.
expect_status 0 "$QUELMO" databases PDB db tmp
expect_fasta db '>101m_A mol:protein length:154  MYOGLOBIN\nMVLSEGEWQLVLHVWAKVEAD\n'
stop_server
finish
