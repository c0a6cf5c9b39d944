#!/bin/bash
# Search with a precomputed index: wall time and peak memory of prefilter at
# -s 5.7 and -s 7.5, with the default load mode (the index stays mapped) and
# with --db-load-mode 1 (a private copy of the index), and whether both give
# the same hits. Targets: the first N records of a FASTA file (for example one
# written by bench/workflow/make_scale_cluster_set.py); queries: SCOPe.
#
#   bench/prefilter/index_load_bench.sh QUELMO TARGETS.fa [--count N] [--threads 8] [--workdir DIR]
# Environment: SCOPE_DIR (default /work/shared/data/bench/scope40).
set -eu
[ $# -ge 2 ] || { sed -n '2,9p' "$0"; exit 2; }
quelmo=$(readlink -f "$1"); targets=$(readlink -f "$2"); shift 2
. "$(dirname "$0")/../lib/scope.sh"
count=400000; threads=8; workdir=""
bench_options "count threads workdir" "$@"
scope_workdir index-load-bench "$workdir"
awk -v n="$count" '/^>/ { if (++k > n) exit } { print }' "$targets" > t.fa
awk '/^>/ { k++ } k % 14 == 1' "$scope/astral-40-2.07.fa" > q.fa
"$quelmo" createdb t.fa t -v 1
"$quelmo" createdb q.fa q -v 1
"$quelmo" createindex t tmp --threads "$threads" -v 1
echo "$(grep -c '^>' t.fa) targets, $(grep -c '^>' q.fa) queries, $threads threads; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %-14s %8s %9s\n' "-s" "load mode" "wall_s" "peak_MB"
for s in 5.7 7.5; do
    for mode in default 1; do
        extra=(); [ "$mode" = default ] || extra=(--db-load-mode "$mode")
        rm -rf "p$s$mode"*
        /usr/bin/time -f "%e %M" -o time.txt "$quelmo" prefilter q t.idx "p$s$mode" -s "$s" "${extra[@]}" \
            --threads "$threads" -v 1
        read -r secs kb < time.txt
        "$quelmo" createtsv q t "p$s$mode" "p$s$mode.tsv" --threads "$threads" -v 1
        printf '%-5s %-14s %8.2f %9.0f\n' "$s" "$mode" "$secs" "$((kb / 1024))"
    done
    cmp -s "p${s}default.tsv" "p${s}1.tsv" && echo "-s $s: same hits" || echo "-s $s: HITS DIFFER"
done
