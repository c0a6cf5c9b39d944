# Every workflow script started on a full disk (0 KiB free: no file may hold
# a byte, as with a file size limit of 0) fails at its first write with the
# cause, leaves no run directory behind, and the same command with room again
# finishes with the files of a run that never met a full disk. The nested run
# directories take the same way (the runner rows of the workflow tests).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/kill.inc"
. "$HERE/../taxonomy/taxdb.bash"
. "$HERE/../multihit/multihit.inc"
. "$HERE/../databases/mirror.inc"

# Inputs, all in $T: proteins (FASTA and databases), nucleotides, target
# profiles (also expandable ones), a taxonomy database, genome sets, an older
# clustering, tables.
awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$PROTEINS" > all.fa
awk '/^>/ { n++ } n <= 6' all.fa > q6.fa
awk '/^>/ { n++ } n <= 12' all.fa > t12.fa
awk '/^>/ { n++ } n > 1 && n <= 14' all.fa > new.fa
awk '/^>/ { n++ } n <= 8' "$DNA" > dna.fa
for f in q6 t12 new; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
expect_status 0 "$QUELMO" createdb dna.fa dna -v 1
FAST="-k 5 --alph-size 8 --threads 1"
# shellcheck disable=SC2086
expect_status 0 "$QUELMO" search t12 t12 tres tmpp -a $FAST -v 1
expect_status 0 "$QUELMO" result2profile t12 t12 tres tprof -v 1
expect_status 0 "$QUELMO" profile2consensus tprof tprof_consensus -v 1
# shellcheck disable=SC2086
expect_status 0 "$QUELMO" cluster t12 t12clu tmpc $FAST -v 1
cp t12.fa lin.fa
expect_status 0 "$QUELMO" createdb lin.fa lin -v 1
expect_status 0 "$QUELMO" createlinindex lin tmpl --threads 1 -v 1
example_taxdb
expect_status 0 "$QUELMO" createdb q.fa qdb -v 1
make_genomes
expect_status 0 "$QUELMO" multihitdb "$T/q0.fa" "$T/q1.fa" mq tmpm --threads 1 -v 1
expect_status 0 "$QUELMO" multihitdb "$T/t0.fa" "$T/t1.fa" "$T/t2.fa" mt tmpm --threads 1 -v 1
awk '/^>/ { print substr($1, 2) "\t" (NR % 3 ? 21 : 32) }' t12.fa > t12_map.tsv
printf '10\tMKVLAAGIVGLLLA\n20\tACDE\n' > ex.tsv
printf '1\tmember one\n3\tmember three\n10\tprofile ten\n20\tprofile twenty\n' > ex_h.tsv
printf '1\tMKVLAAGIVGLLLA\n3\tACDE\n10\tMKVLAAGIVGLLLA\n20\tACDE\n' > ex_seq.tsv
printf '10\t10\t90\t1.0\t1e-9\t0\t13\t14\t0\t13\t14\n20\t3\t20\t1.0\t1e-3\t0\t3\t4\t0\t3\t4\n' > ex_aln.tsv
# Expandable profiles for the profile-profile search.
expect_status 0 "$QUELMO" tsv2exprofiledb ex exprof --threads 1 -v 1
# The download's mirror: Swiss-Prot and the taxonomy dump.
KB=www/pub/databases/uniprot/current_release/knowledgebase/complete
mkdir -p "$KB"
printf '>sp|Q1|A_HUMAN Protein A OS=X OX=21 GN=a PE=1 SV=1\nMKVLAAGIVGLLLA\n>sp|Q2|B_MOUSE Protein B OS=Y OX=32 PE=2 SV=1\nMKILWAALLVTFLAG\n' |
    gzip -c > "$KB/uniprot_sprot.fasta.gz"
printf 'UniProt Knowledgebase Release 2026_01 of 01-Jan-2026\n' > "$KB/reldate.txt"
mirror_taxdump

# The files of a row directory (its run directories left out): a name with
# the checksum of a file, the target of a link (the row's own path as ROW),
# or "dir". The download note names the time of the download.
files_of() {
    (cd "$1" && find . -mindepth 1 \( -path ./tmp -o -path ./tmp/\* -o -name '*.version' \) -prune -o -print |
        LC_ALL=C sort | while read -r f; do
            if [ -L "$f" ]; then
                echo "$f -> $(readlink "$f" | sed "s#^$1/#ROW/#")"
            elif [ -d "$f" ]; then
                echo "$f dir"
            else
                echo "$f $(md5sum < "$f")"
            fi
        done)
}

# row N: the N-th command line of ROWS (run in a directory of its own, its
# inputs named by absolute paths or, where the command writes beside them,
# copied in by the words before "--"), once with room, once on a full disk,
# then again with room.
row() {
    line=$(sed -n "$1p" "$T/rows")
    copies=${line%%--*}
    args=${line#*-- }
    for d in "$T/clean$1" "$T/full$1"; do
        mkdir "$d"
        for c in $copies; do cp -a "$T/$c".* "$T/$c" "$T/${c}_h"* "$d/" 2>/dev/null; done
    done
    # shellcheck disable=SC2086
    (cd "$T/clean$1" && "$QUELMO" $args) > "$T/clean$1.out" 2>&1 ||
        { fail "'$args' failed with room: $(grep -av '^ ' "$T/clean$1.out" | tail -1)"; return; }
    files_of "$T/full$1" > "$T/full$1.before"
    # The log goes through a pipe: the limit would stop writes to a file.
    # shellcheck disable=SC2086
    (cd "$T/full$1" && trap '' XFSZ && ulimit -f 0 && exec "$QUELMO" $args) 2>&1 | tail -30 > "$T/full$1.out"
    rc=${PIPESTATUS[0]}
    [ "$rc" -eq 1 ] && grep -q 'No space left on device\|File too large' "$T/full$1.out" ||
        fail "'$args' on a full disk: exit $rc, $(grep -a 'rror' "$T/full$1.out" | tail -1)"
    left=$(find "$T/full$1" -mindepth 2 -type d -regextype posix-extended -regex '.*/[0-9]{8,}')
    [ -z "$left" ] || fail "'$args' on a full disk left the run directory $left"
    # shellcheck disable=SC2086
    (cd "$T/full$1" && "$QUELMO" $args) > "$T/full$1.out" 2>&1 ||
        { fail "'$args' with room again after a full disk failed: $(grep -av '^ ' "$T/full$1.out" | tail -1)"; return; }
    files_of "$T/full$1" | sed "s#$T/full$1#ROW#" > "$T/full$1.after"
    files_of "$T/clean$1" | sed "s#$T/clean$1#ROW#" > "$T/clean$1.after"
    cmp -s "$T/full$1.after" "$T/clean$1.after" ||
        fail "'$args' with room again did not give the files of a clean run: $(diff "$T/full$1.after" "$T/clean$1.after" | grep '^[<>]' | head -3)"
}

# One row per workflow script: copied inputs -- the command line.
P="$T"
cat > rows <<EOF
-- search $P/q6 $P/t12 res tmp $FAST
-- search $P/q6 $P/t12 res tmp $FAST --num-iterations 2
-- search $P/dna $P/dna res tmp --search-type 3 -k 12 --threads 1
-- search $P/dna $P/t12 res tmp --search-type 2 $FAST
-- search $P/q6 $P/tprof res tmp $FAST
-- search $P/q6 $P/tprof res tmp $FAST --exhaustive-search 1
-- search $P/q6 $P/exprof res tmp $FAST --num-iterations 1
-- map $P/q6 $P/t12 res tmp --threads 1
-- rbh $P/q6 $P/t12 res tmp $FAST
-- linsearch $P/q6 $P/lin res tmp --threads 1
t12 -- createindex t12 tmp $FAST
t12 -- createlinindex t12 tmp --threads 1
-- cluster $P/t12 clu tmp $FAST
-- cluster $P/t12 clu tmp $FAST --single-step-clustering 1
-- cluster $P/dna clu tmp -k 12 --threads 1
-- tessaly $P/t12 clu tmp $FAST
-- clusterupdate $P/t12 $P/new $P/t12clu newmapped newclu tmp $FAST
-- taxonomy $P/qdb $P/tdb res tmp $FAST
-- taxonomy $P/dna $P/tdb res tmp $FAST
-- enrich $P/q6 $P/t12 $P/tprof $P/tres res tmp -k 5 --threads 1
-- multihitdb $P/t0.fa $P/t1.fa sdb tmp --threads 1
-- multihitsearch $P/mq $P/mt res tmp --threads 1
-- easy-search $P/q6.fa $P/t12.fa res.m8 tmp $FAST
-- easy-linsearch $P/q6.fa $P/t12.fa res.m8 tmp --threads 1
-- easy-cluster $P/t12.fa res tmp $FAST
-- easy-tessaly $P/t12.fa res tmp $FAST
-- easy-taxonomy $P/q.fa $P/tdb res tmp $FAST
-- easy-rbh $P/q6.fa $P/t12.fa res.m8 tmp $FAST
t12 -- createtaxdb t12 tmp --ncbi-tax-dump $P/dumpdir --tax-mapping-file $P/t12_map.tsv
-- tsv2exprofiledb $P/ex exdb --threads 1
-- databases UniProtKB/Swiss-Prot sp tmp --threads 1
EOF
last=$(wc -l < rows)
# shellcheck disable=SC2046
trials row $(seq 1 $((last - 1)))
# The mirror lives a bounded time: it is started for the download, the last row.
serve_mirror
trials row "$last"
stop_server
finish
