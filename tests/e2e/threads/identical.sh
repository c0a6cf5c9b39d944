#!/bin/bash
# Outputs are byte for byte the same with 1 and 7 threads, and for two runs
# with 7: one row per command whose output order once followed the threads.
# The inputs have many entries so that several threads share the work.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
DBTOOL="$HERE/../pipeline/dbtool.py"

# 20000 short sequences; every entry of hits names up to three of them with a
# score (a line layout that swapdb and createtsv both read).
awk 'BEGIN { for (i = 0; i < 20000; i++) { q = sprintf("%d", i); gsub(/[0-4]/, "W", q); gsub(/[5-9]/, "Y", q)
             printf ">s%d\nMKV%sLA\n", i, q } }' > s.fa
awk 'BEGIN { srand(7); for (q = 0; q < 20000; q++) { n = int(rand() * 4)
             for (j = 0; j < n; j++) printf "%d\t%d\t%d\n", q, int(rand() * 20000), j } }' > hits.tsv
expect_status 0 "$QUELMO" createdb s.fa s --shuffle 0
# hits is written with its entries in descending key order in the data file.
sort -s -k1,1nr hits.tsv > hits.desc.tsv
expect_status 0 "$QUELMO" tsv2db hits.desc.tsv hits --output-dbtype 12
# Few target keys: each entry of the transposed map gathers lines of many entries.
awk -F'\t' '{ printf "%d\t%d\n", $1, $2 % 50 }' hits.tsv > map.tsv
expect_status 0 "$QUELMO" tsv2db map.tsv map --output-dbtype 12
# Eight GFF files of 300 features each on one 1000-base sequence.
awk 'BEGIN { printf ">chr1\n"; for (i = 0; i < 250; i++) printf "ACGT"; printf "\n" }' > n.fa
expect_status 0 "$QUELMO" createdb n.fa n --dbtype 2
for f in 1 2 3 4 5 6 7 8; do
    awk -v f="$f" 'BEGIN { srand(f); for (i = 0; i < 300; i++) { s = 1 + int(rand() * 900)
                   printf "chr1\tsrc\tCDS\t%d\t%d\t.\t%s\t.\tID=%d\n", s, s + int(rand() * 99), rand() < 0.5 ? "+" : "-", i } }' > "$f.gff"
done
GFFS="1.gff 2.gff 3.gff 4.gff 5.gff 6.gff 7.gff 8.gff"

# Alignments of every sequence with itself and two others, and their profiles.
awk 'BEGIN { srand(5); for (q = 0; q < 20000; q++) printf "%d\t%d\t0\n%d\t%d\t0\n%d\t%d\t0\n",
             q, q, q, int(rand() * 20000), q, int(rand() * 20000) }' > pref.tsv
expect_status 0 "$QUELMO" tsv2db pref.tsv pref --output-dbtype 7
expect_status 0 "$QUELMO" align s s pref aln -a -e 1000000
expect_status 0 "$QUELMO" result2profile s s aln prof

# A tar archive of 300 gzipped members (unpacked outside the archive lock).
python3 -c 'import gzip, io, sys, tarfile
with tarfile.open(sys.argv[1], "w") as t:
    for i in range(300):
        data = gzip.compress((("member %d\n" % i) * 3000).encode())
        info = tarfile.TarInfo("m%03d.txt.gz" % i)
        info.size = len(data)
        t.addfile(info, io.BytesIO(data))' members.tar

# same_for_threads NAME KIND OUTPUT ARGS...: runs quelmo ARGS with 1, 7 and 7
# threads; KIND flat compares OUTPUT as a file, db as a reader sees it.
same_for_threads() {
    local name=$1 kind=$2 out=$3 run
    shift 3
    for run in 1 7 7b; do
        rm -rf "$out" "$out".[0-9]* "$out.index" "$out.dbtype"
        expect_status 0 "$QUELMO" "$@" --threads "${run%b}"
        if [ "$kind" = db ]; then python3 "$DBTOOL" dump "$out"; else cat "$out"; fi > "$name.$run.got"
    done
    [ -s "$name.1.got" ] || fail "$name: empty output"
    for run in 7 7b; do
        cmp -s "$name.1.got" "$name.$run.got" || fail "$name: output differs between 1 and 7 threads"
    done
}

# name         kind  output         command
while read -r name kind out args; do
    # shellcheck disable=SC2086
    same_for_threads "$name" "$kind" "$out" ${args/GFFS/$GFFS}
done <<'TABLE'
createtsv      flat  hits.tsv2      createtsv s s hits hits.tsv2
swapdb         db    swapped        swapdb map swapped
swapdb-split   db    swsplit        swapdb map swsplit --split-memory-limit 2000
prefixid       flat  pre.tsv        prefixid hits pre.tsv --tsv 1
result2stats   flat  len.tsv        result2stats s s hits len.tsv --stat seqlen --tsv 1
gff2db         db    regions        gff2db GFFS n regions
gff2db-names   flat  regions.lookup gff2db GFFS n regions
tar2db         flat  tar.lookup     tar2db members.tar tar
result2msa     flat  msa.sto        result2msa s s aln msa.sto --msa-format-mode 4
result2profile flat  prof.txt       result2profile s s aln prof.txt --profile-output-mode 1
profile2pssm   flat  pssm.txt       profile2pssm prof pssm.txt
TABLE

# createtsv lists the entries in key order, whatever the data-file order.
cut -f1 hits.tsv | uniq | sed 's/^/s/' > want.order
cut -f1 createtsv.1.got | uniq > got.order
expect_same got.order want.order
# swapdb lists each key's lines in the order of the entries that held them.
python3 "$DBTOOL" dump swapped > swapped.dump
awk '/^==/ { last = -1; next } { if ($1 + 0 < last) bad = 1; last = $1 + 0 } END { exit bad }' swapped.dump ||
    fail "swapdb lines not in the order of their entries"
finish
