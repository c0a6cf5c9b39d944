#!/bin/sh
# Linear scaling of kmermatcher: runs it on 1x, 4x and 16x the SCOPe set
# (copies 2.. with 10% point mutations, seeded) in memory and with a memory
# limit that forces hash-range splits, and prints wall time and peak memory
# per residue for each size. The per-residue cost should not grow by more
# than 30% from 1x to 16x. Takes a few minutes; not part of the test suite.
# Usage: bench/kmermatch/kmermatcher_scaling.sh [build-dir] [work-dir] [threads]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
work="${2:-${TMPDIR:-/tmp}/kmermatcher_scaling}"
threads="${3:-8}"
quelmo="$build/bin/quelmo"
scope="${SCOPE_FASTA:-/work/shared/data/bench/scope40/astral-40-2.07.fa}"
mkdir -p "$work"
cd "$work"
printf '%-6s %-9s %12s %10s %14s %12s %16s\n' size mode residues seconds "ns/residue" "peak MiB" "peak bytes/res"
for n in 1 4 16; do
  [ -f "scope$n.fa" ] || python3 "$here/mutate_copies.py" "$scope" "$n" "scope$n.fa" --seed 7
  [ -f "scope$n.dbtype" ] || "$quelmo" createdb "scope$n.fa" "scope$n" -v 1
  residues=$(awk -F'\t' '{ s += $3 - 2 } END { print s }' "scope$n.index")
  for mode in memory split; do
    extra=""
    [ "$mode" = split ] && extra="--split-memory-limit 8M"
    rm -f "m$n.$mode"*
    # shellcheck disable=SC2086
    /usr/bin/time -f '%e %M' -o time.txt "$quelmo" kmermatcher "scope$n" "m$n.$mode" --threads "$threads" -v 1 $extra
    read -r secs kib < time.txt
    awk -v n="$n" -v m="$mode" -v r="$residues" -v s="$secs" -v k="$kib" 'BEGIN {
      printf "%-6s %-9s %12d %10.2f %14.1f %12.1f %16.1f\n", n "x", m, r, s, s * 1e9 / r, k / 1024, k * 1024 / r }'
  done
  cmp -s "m$n.memory" "m$n.split" && cmp -s "m$n.memory.index" "m$n.split.index" ||
    echo "  split result differs from the in-memory result at ${n}x"
done
