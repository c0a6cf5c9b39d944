#!/bin/bash
# Prefilter benchmark on the SCOPe 40% set (all against all) and on a target
# ten times larger made of shuffled copies of it. Reports queries per second,
# peak memory against the printed estimate, thread scaling 1..N, and the time
# of blastp (same search, same thread count) with the speed ratio.
#
# usage: prefilter_bench.sh [quelmo binary] [threads N] [work dir]
#   QUELMO_BENCH_SKIP_BLAST=1 skips the blastp run.
set -eu
QUELMO=${1:-$(dirname "$0")/../../build/bin/quelmo}
N=${2:-8}
WORK=${3:-/tmp/quelmo-prefilter-bench}
FASTA=/work/shared/data/bench/scope40/astral-40-2.07.fa
HERE=$(cd "$(dirname "$0")" && pwd)
export QUELMO
. "$HERE/../../tests/e2e/prefilter/fixtures.bash"
mkdir -p "$WORK"
cd "$WORK"

[ -f scope.dbtype ] || make_db "$FASTA" scope
if [ ! -f big.dbtype ]; then
    for copy in $(seq 0 9); do
        awk -v c="$copy" '/^>/ { if (s != "") print s; s = ">c" c "_" substr($0, 2) "\t"; next } { s = s $0 } END { print s }' "$FASTA" \
            | shuf --random-source=<(yes "$copy") | tr '\t' '\n'
    done > big.fa
    make_db big.fa big
fi
queries=$(wc -l < scope.index)

# run LABEL THREADS QUERY TARGET: prints seconds, peak KB and the estimate.
run() {
    rm -rf "res_$1"*
    /usr/bin/time -f "%e %M" -o time.txt "$QUELMO" prefilter "$3" "$4" "res_$1" --threads "$2" > "log_$1.txt" 2>&1
    read -r secs kb < time.txt
    est=$(grep -o 'Estimated memory consumption: [0-9.]*[BKMGT]' "log_$1.txt" | awk '{ print $4 }')
    qps=$(awk -v q="$queries" -v s="$secs" 'BEGIN { printf "%.0f", q / s }')
    printf '%-14s threads %2d  %7.2f s  %8s queries/s  peak %6d MB  estimate %s\n' "$1" "$2" "$secs" "$qps" "$((kb / 1024))" "$est"
    echo "$secs" > "secs_$1"
}

echo "== all against all, $queries SCOPe 40% proteins"
t=1
while [ "$t" -le "$N" ]; do
    run "t$t" "$t" scope scope
    t=$((t * 2))
done
[ -f "secs_t$N" ] || run "t$N" "$N" scope scope
awk -v a="$(cat secs_t1)" -v b="$(cat "secs_t$N")" -v n="$N" 'BEGIN { printf "scaling 1 -> %d threads: %.2fx\n", n, a / b }'

echo "== $queries queries against the 10x target ($(wc -l < big.index) sequences)"
run big "$N" scope big

if [ "${QUELMO_BENCH_SKIP_BLAST:-0}" != 1 ]; then
    echo "== blastp, same all-against-all search, $N threads"
    # makeblastdb refuses control characters that some SCOPe titles carry.
    [ -f blast.fa ] || LC_ALL=C tr -cd '\11\12\15\40-\176' < "$FASTA" > blast.fa
    [ -f blastdb.pin ] || makeblastdb -in blast.fa -dbtype prot -out blastdb > /dev/null
    /usr/bin/time -f "%e %M" -o blast_time.txt blastp -query blast.fa -db blastdb -num_threads "$N" \
        -outfmt 6 -max_target_seqs 300 -out blast.tsv
    read -r bsecs bkb < blast_time.txt
    printf 'blastp         threads %2d  %7.2f s  peak %6d MB\n' "$N" "$bsecs" "$((bkb / 1024))"
    awk -v p="$(cat "secs_t$N")" -v b="$bsecs" 'BEGIN { printf "prefilter is %.1fx faster than blastp\n", b / p }'
fi
