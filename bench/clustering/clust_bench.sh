#!/bin/sh
# clust on a generated random graph (default 10^7 sequences, 20 links each:
# 2 * 10^8 links before the reverse links are added) with each cluster mode;
# prints wall time, peak memory and peak bytes per link. The graph lives in
# flat arrays of 4 + 2 bytes per link (after the reverse links are added),
# plus offsets per sequence. Needs about 4 GB of disk and minutes; not part of
# the test suite.
# Usage: bench/clustering/clust_bench.sh [build-dir] [work-dir] [sequences] [links-per-sequence] [threads]
set -eu
build=$(cd "${1:-build}" && pwd)
work="${2:-${TMPDIR:-/tmp}/clust_bench}"
n="${3:-10000000}"
d="${4:-20}"
threads="${5:-8}"
mkdir -p "$work"
if [ ! -f "$work/graph.dbtype" ] || [ "$(wc -l < "$work/seq.index")" -ne "$n" ]; then
  OMP_NUM_THREADS="$threads" "$build/bench/clustgraph_bench" "$work" "$n" "$d"
fi
links=$((n * d))
printf '%-5s %12s %12s %10s %10s %14s\n' mode sequences links seconds "peak MiB" "bytes/link"
for mode in 0 1 2; do
  rm -rf "$work/clu$mode"*
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$build/bin/quelmo" clust "$work/seq" "$work/graph" \
    "$work/clu$mode" --cluster-mode "$mode" --threads "$threads" -v 1
  read -r secs kib < "$work/time.txt"
  awk -v m="$mode" -v n="$n" -v l="$links" -v s="$secs" -v k="$kib" 'BEGIN {
    printf "%-5s %12d %12d %10.1f %10.1f %14.2f\n", m, n, l, s, k / 1024, k * 1024 / l }'
done
