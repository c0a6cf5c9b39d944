#!/bin/bash
# databases: the profile rows, one of each input kind (Stockholm, tar of FASTA
# alignments, eggNOG's per-level tar archives, Selvane's A3M data file), built
# from a loopback mirror (QUELMO_DATABASES_BASE_URL); each result must be the
# profile database that the conversion modules give for the same alignments.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/databases/mirror.inc"
F="$QUELMO_FIXTURES"

# reference_profiles MSADB OUT [msa2profile options]: the expected database.
reference_profiles() {
  msa=$1 out=$2
  shift 2
  "$QUELMO" msa2profile "$msa" "$out" --match-mode 1 --match-ratio 0.5 "$@" > /dev/null 2>&1 || fail "reference msa2profile"
}

# Pfam: a Stockholm file of two families, gzipped.
PFAM=www/pub/databases/Pfam/current_release
mkdir -p "$PFAM"
cat "$F/import/globins4.sto" "$F/import/fn3_excerpt.sto" | gzip > "$PFAM/Pfam-A.seed.gz"
printf 'Pfam release : 37.0\n' | gzip > "$PFAM/Pfam.version.gz"

# CDD: a tar.gz of aligned FASTA files whose first record is the consensus.
mkdir -p cdd_src www/pub/mmdb/cdd
cp "$F/databases/globins4.afa" cdd_src/cd00001.FASTA
cp "$F/databases/fn3.afa" cdd_src/cd00002.FASTA
tar -czf www/pub/mmdb/cdd/fasta.tar.gz -C cdd_src cd00001.FASTA cd00002.FASTA
printf 'CDD version 3.21\n' > www/pub/mmdb/cdd/cdd.info

# eggNOG: one plain tar per taxonomic level; members are gzipped alignments
# beside files the row must leave out.
EGG=www/download/eggnog_5.0/per_tax_level
n=0
for level in 2 2157 2759 10239; do
  n=$((n + 1))
  mkdir -p "egg/$level" "$EGG/$level"
  if [ "$n" -le 2 ]; then
    gzip -c "$F/databases/globins4.afa" > "egg/$level/G$n.raw_alg.faa.gz"
  else
    gzip -c "$F/databases/fn3.afa" > "egg/$level/F$n.raw_alg.faa.gz"
  fi
  printf 'not an alignment\n' > "egg/$level/README.txt"
  name=$(cd "egg/$level" && ls ./*.gz)
  tar -cf "$EGG/$level/${level}_raw_algs.tar" -C egg "$level/${name#./}" "$level/README.txt"
done

# Selvane: an A3M data file (NUL between entries) whose entries start with
# secondary-structure lines; lower-case letters are insertions.
{
  printf '>ss_dssp\nCCHHHHHHHH\n>ss_pred\nCCHHHHHHHC\n'
  printf '>d1a first domain\nMKVLAAGIVG\n>m1 member\nMKVaaLAAGIV-\n>m2\nMRVLSAGLVG\n'
  printf '\0>ss_pred\nCCEEEECC\n'
  printf '>d2b second\nPEEKSAVTAL\n>m3\nPEDKSAVTSL\n\0'
} > selvane_a3m.ffdata
mkdir -p www/selvane
tar -czf www/selvane/selvane.tar.gz selvane_a3m.ffdata

serve_mirror

# Stockholm row.
expect_status 0 "$QUELMO" databases Pfam-A.seed pfam tmp
cat "$F/import/globins4.sto" "$F/import/fn3_excerpt.sto" | gzip > ref.sto.gz
"$QUELMO" convertmsa ref.sto.gz ref_msa > /dev/null 2>&1 || fail "reference convertmsa"
reference_profiles ref_msa ref_pfam
expect_same_db pfam ref_pfam
gunzip -c pfam.version > pfam_version
printf 'Pfam release : 37.0\n' > want_version
expect_same pfam_version want_version

# FASTA alignment row: names without ".FASTA", the consensus left out; a rerun
# while the archive is in the run directory fetches nothing.
expect_status 0 "$QUELMO" databases CDD cdd tmp
"$QUELMO" tar2db www/pub/mmdb/cdd/fasta.tar.gz ref_cdd_msa --output-dbtype 11 > /dev/null 2>&1 || fail "reference tar2db"
sed 's|\.FASTA||g' ref_cdd_msa.lookup > lookup.tmp && mv lookup.tmp ref_cdd_msa.lookup
reference_profiles ref_cdd_msa ref_cdd --skip-query
reference_profiles ref_cdd_msa ref_cdd_with_consensus
cmp -s ref_cdd ref_cdd_with_consensus && fail "fixture does not tell --skip-query apart"
expect_same_db cdd ref_cdd
printf '0\tcd00001\n\0\n1\tcd00002\n\0\n' > want_names
expect_same cdd_h.entries want_names
expect_same cdd.version www/pub/mmdb/cdd/cdd.info
# The database was removed, the archive put back by hand (the version note of
# the first run went with the database).
rm -f cdd cdd.* cdd_*
cp www/pub/mmdb/cdd/fasta.tar.gz tmp/latest/msa.tar.gz
mv www/pub/mmdb/cdd/fasta.tar.gz cdd_fasta.tar.gz
expect_status 0 "$QUELMO" databases CDD cdd tmp
expect_same_db cdd ref_cdd
[ ! -e cdd.version ] || fail "a version note without a download"
# --remove-tmp-files also removes the alignment database.
mv cdd_fasta.tar.gz www/pub/mmdb/cdd/fasta.tar.gz
expect_status 0 "$QUELMO" databases CDD cdd2 cdd2_tmp --remove-tmp-files 1
expect_same_db cdd2 ref_cdd
[ -z "$(ls cdd2_tmp/latest/)" ] || fail "left in the run directory: $(ls cdd2_tmp/latest/)"

# eggNOG row: the four archives in level order, only the alignments taken;
# the profiles keep the family names in their lookup.
expect_status 0 "$QUELMO" databases eggNOG egg_db egg_tmp
[ -s egg_db.dbtype ] || fail "eggNOG not built: $(tail -5 out)"
[ "$(wc -l < egg_db.index)" = 4 ] || fail "eggNOG profiles: $(cat egg_db.index)"
cut -f 2,3 egg_db.lookup | sort > egg_names
printf 'F3\t2\nF4\t3\nG1\t0\nG2\t1\n' > want_egg
expect_same egg_names want_egg
cut -f 2 egg_db.source > egg_sources
printf 'bacteria.tar\narchea.tar\neukaryota.tar\nviruses.tar\n' > want_sources
expect_same egg_sources want_sources
# Keys 0 and 1 of every archive: the alignment, then the README left out.
cut -f 1 egg_db.index | tr '\n' ' ' > egg_keys
[ "$(cat egg_keys)" = "0 2 4 6 " ] || fail "eggNOG keys: $(cat egg_keys)"
[ -z "$(find egg_tmp -name '*.tar')" ] || fail "eggNOG archives left: $(find egg_tmp -name '*.tar')"

# A3M row: the split of the data file, then the profiles.
expect_status 0 "$QUELMO" databases Selvane selvane sel_tmp
printf '>d1a\nMKVLAAGIVG\n>m1 member\nMKVaaLAAGIV-\n>m2\nMRVLSAGLVG\n\0>d2b\nPEEKSAVTAL\n>m3\nPEDKSAVTSL\n\0' > want_msa
expect_same sel_tmp/latest/msa want_msa
printf '2\t0\t56\n3\t56\t32\n' > want_index
expect_same sel_tmp/latest/msa.index want_index
printf '\013\0\0\0' > want_type
expect_same sel_tmp/latest/msa.dbtype want_type
reference_profiles sel_tmp/latest/msa ref_selvane --msa-type 1
expect_same_db selvane ref_selvane
[ ! -e sel_tmp/latest/selvane.tar.gz ] || fail "Selvane archive kept"

# A cut download: the message, and no database or version note.
gzip -c "$F/databases/globins4.afa" | head -c 40 > www/selvane/selvane.tar.gz
expect_status 1 "$QUELMO" databases Selvane cut cut_tmp
expect_contains out "Could not download http://127.0.0.1:$port/selvane/selvane.tar.gz to"
for f in cut cut.dbtype cut.index cut.version; do [ ! -e "$f" ] || fail "cut download left $f"; done
[ ! -e cut_tmp/latest/msa.index ] || fail "cut download left an MSA index"
# An archive without the data file.
tar -czf www/selvane/selvane.tar.gz -C "$F/databases" fn3.afa
expect_status 1 "$QUELMO" databases Selvane cut cut_tmp
expect_contains out "Error: Could not read selvane_a3m.ffdata from selvane.tar.gz"
[ ! -e cut.dbtype ] && [ ! -e cut_tmp/latest/msa.index ] || fail "an archive without the data file gave a database"
stop_server
finish
