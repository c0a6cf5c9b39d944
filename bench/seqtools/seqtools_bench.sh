#!/bin/bash
# Throughput of the streaming sequence tools on a multi-gigabase nucleotide
# database (seeded random genomes and short contigs, made by make_genomes.py
# outside the repository): extractorfs (nucleotide and translated ORFs),
# extractframes (forward 1 + reverse 1 as the nucleotide search runs it, and
# six translated frames as the translated search runs it), splitsequence
# (linked and copied pieces) and translatenucs (on the ORFs of the database,
# as the translated search runs it; whole contigs would be trimmed). Reports input gigabases per second
# on 1 thread and on N threads. Outputs are removed after each run.
#
# usage: seqtools_bench.sh [quelmo binary] [threads N] [gigabases] [work dir]
set -eu
QUELMO=${1:-$(dirname "$0")/../../build/bin/quelmo}
N=${2:-$(nproc)}
GB=${3:-2}
WORK=${4:-/tmp/quelmo-seqtools-bench}
HERE=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$WORK"
cd "$WORK"

if [ ! -f "nt_$GB.dbtype" ]; then
    python3 "$HERE/make_genomes.py" "$GB" genomes.fa 42
    "$QUELMO" createdb genomes.fa "nt_$GB" --dbtype 2 -v 1
    rm -f genomes.fa
fi
DB="nt_$GB"
bases=$(awk '{ s += $3 - 2 } END { print s }' "$DB.index")
echo "== $DB: $(wc -l < "$DB.index") contigs, $bases bases"

# run LABEL THREADS quelmo-args...: one timed run; prints Gb/s of input
# ($bases of the database in $input).
run() {
    label=$1; threads=$2; shift 2
    rm -rf out out_h out.* out_h.*
    /usr/bin/time -f "%e %M" -o time.txt "$QUELMO" "$@" --threads "$threads" -v 1
    read -r secs kb < time.txt
    awk -v l="$label" -v t="$threads" -v s="$secs" -v b="$bases" -v k="$kb" \
        'BEGIN { printf "%-28s threads %2d  %8.2f s  %6.3f Gb/s  peak %6d MB\n", l, t, s, b / s / 1e9, k / 1024 }'
    rm -rf out out_h out.* out_h.*
}

for t in 1 "$N"; do
    run "extractorfs" "$t" extractorfs "$DB" out
    run "extractorfs --translate 1" "$t" extractorfs "$DB" out --translate 1
    run "extractframes fwd1+rev1" "$t" extractframes "$DB" out --forward-frames 1 --reverse-frames 1
    run "extractframes 6 translated" "$t" extractframes "$DB" out --translate 1
    run "splitsequence (linked)" "$t" splitsequence "$DB" out
    run "splitsequence (copied)" "$t" splitsequence "$DB" out --sequence-split-mode 0
done

[ -f "orfs_$GB.dbtype" ] || "$QUELMO" extractorfs "$DB" "orfs_$GB" --threads "$N" -v 1
bases=$(awk '{ s += $3 - 2 } END { print s }' "orfs_$GB.index")
echo "== orfs_$GB: $(wc -l < "orfs_$GB.index") ORFs, $bases bases"
for t in 1 "$N"; do
    run "translatenucs" "$t" translatenucs "orfs_$GB" out
done
