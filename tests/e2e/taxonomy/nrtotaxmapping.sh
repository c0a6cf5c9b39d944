#!/bin/bash
# nrtotaxmapping: each sequence of a non-redundant collection gets the LCA of
# its deflines' taxa: the accession's taxon, or the organism's when the
# accession is unknown and the organism name belongs to one taxon only.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
printf '>A1.1 first [S22]\001A2.1 second [S32]\nMKV\n>B1.1 x [S22]\nMKI\n>C1.1 x [S21]\nMKL\n>D1\nMKA\n>A1.2 [S32]\nMKC\n' > nr.fa
expect_status 0 "$QUELMO" createdb nr.fa nr
for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "nr_$f.dmp"; done
# A second taxon named S21 makes that name useless as a fallback.
printf '41\t|\t30\t|\tspecies\t|\t\t|\n' >> nr_nodes.dmp
printf '41\t|\tS21\t|\t\t|\tscientific name\t|\n' >> nr_names.dmp
printf 'accession\taccession.version\ttaxid\tgi\nA1\tA1.1\t21\t5\n' > t1.tsv
printf 'Z9\tZ9.1\t32\t6\n' | gzip > t2.tsv.gz
expect_status 0 "$QUELMO" nrtotaxmapping t1.tsv t2.tsv.gz nr mapping.tsv
# 0: A1 -> 21 and S32 -> 32 meet at the root; 1: S22; 2: homonym, nothing;
# 3: no accession; 4: A1 found, its organism does not count.
printf '0\t1\n1\t22\n4\t21\n' > want
expect_same mapping.tsv want
[ ! -e mapping.tsv.index ] || fail "intermediate index left behind"
printf 'A1 A1.1\n' > short.tsv
expect_status 1 "$QUELMO" nrtotaxmapping short.tsv nr bad.tsv
expect_contains err "Invalid accession2taxid file short.tsv"
expect_status 1 "$QUELMO" nrtotaxmapping missing.tsv nr bad.tsv
finish
