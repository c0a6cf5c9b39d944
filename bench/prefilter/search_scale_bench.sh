#!/bin/bash
# Search at scale: 1,000 SCOPe queries against seeded targets of 100k, 1M and
# 3M proteins (SCOPe, mutated copies and shuffled sequences, half and half),
# `quelmo search -s 5.7` / `-s 7.5` side by side with `diamond blastp
# --sensitive` / `--ultra-sensitive`. Both tools' databases are built first
# and not timed. Prints wall time, peak memory and quelmo's index table init
# time; then the index build's thread scaling (prefilter, 1 and N threads) and
# createindex with the search over the stored index at the middle size.
#
# usage: search_scale_bench.sh [quelmo binary] [threads N] [work dir] [sizes]
#   sizes: e.g. "100000 1000000 3000000" (default). REF_QUELMO=binary also runs
#   an older quelmo on the same searches (its index init for comparison).
#   BENCH_LOCK=file: every timed command waits for this lock (flock), so that
#   benchmarks of several people on one machine do not overlap.
#   SKIP_DIAMOND=1 leaves diamond out; SKIP_EXTRA=1 the scaling and
#   createindex runs.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
QUELMO=$(realpath "${1:-$HERE/../../build/bin/quelmo}")
N=${2:-8}
WORK=${3:-/tmp/quelmo-search-scale-bench}
SIZES=${4:-100000 1000000 3000000}
. "$HERE/../lib/scope.sh"
scope_workdir search-scale "$WORK"
# Seconds of the "Time for index table init" lines of a log, summed over splits.
init_secs() {
    grep -o 'Time for index table init: [0-9hms ]*' "$1.log" \
        | awk '{ t = $6; gsub("h", "", t); m = $7; gsub("m", "", m); s = $8; gsub("s", "", s); ms = $9; gsub("ms", "", ms);
                 sum += t * 3600 + m * 60 + s + ms / 1000 } END { printf "%.2f", sum }'
}
load() { awk '{ print $1 }' /proc/loadavg; }

largest=0
for n in $SIZES; do [ "$n" -gt "$largest" ] && largest=$n; done
if [ ! -f "targets_$largest.fa" ]; then
    python3 "$HERE/make_scale_db.py" "$fasta" "$largest" "targets_$largest.fa" --queries queries.fa
fi
[ -f queries.dbtype ] || "$QUELMO" createdb queries.fa queries > /dev/null
for n in $SIZES; do
    fa="targets_$n.fa"
    [ -f "$fa" ] || head -n $((2 * n)) "targets_$largest.fa" > "$fa"
    [ -f "t$n.dbtype" ] || "$QUELMO" createdb "$fa" "t$n" > /dev/null
    if [ "${SKIP_DIAMOND:-0}" != 1 ] && [ ! -f "t$n.dmnd" ]; then
        diamond makedb --in "$fa" -d "t$n" --threads "$N" > /dev/null 2>&1
    fi
done

# search LABEL BINARY TARGET SENS
search() {
    rm -rf "$1.m8" "tmp_$1"
    timed "$1" "$2" search queries "$3" "res_$1" "tmp_$1" -s "$4" --threads "$N"
    rm -rf "res_$1"* "tmp_$1"
}
diamond_run() {
    timed "$1" diamond blastp -q queries.fa -d "$2" -o "$1.tsv" "$3" --threads "$N"
}

printf '%-9s %-32s %9s %9s %9s %6s\n' targets run "wall s" "init s" "peak MB" load
row() { printf '%-9s %-32s %9s %9s %9s %6s\n' "$1" "$2" "$(secs "$3")" "$4" "$(mb "$3")" "$5"; }
for n in $SIZES; do
    for s in 5.7 7.5; do
        l=$(load)
        search "q_${n}_$s" "$QUELMO" "t$n" "$s"
        row "$n" "quelmo search -s $s" "q_${n}_$s" "$(init_secs "q_${n}_$s")" "$l"
        if [ -n "${REF_QUELMO:-}" ]; then
            l=$(load)
            search "r_${n}_$s" "$REF_QUELMO" "t$n" "$s"
            row "$n" "reference quelmo -s $s" "r_${n}_$s" "$(init_secs "r_${n}_$s")" "$l"
        fi
    done
    if [ "${SKIP_DIAMOND:-0}" != 1 ]; then
        for mode in --sensitive --ultra-sensitive; do
            l=$(load)
            diamond_run "d_${n}$mode" "t$n" "$mode"
            row "$n" "diamond blastp $mode" "d_${n}$mode" - "$l"
        done
    fi
done

[ "${SKIP_EXTRA:-0}" != 1 ] || exit 0
set -- $SIZES
mid=${2:-$1}
echo "== index build at $mid targets (prefilter -s 5.7), 1 and $N threads"
for t in 1 "$N"; do
    rm -rf "pfres_$t"*
    timed "pf_$t" "$QUELMO" prefilter queries "t$mid" "pfres_$t" -s 5.7 --threads "$t"
    rm -rf "pfres_$t"*
    printf 'threads %2d  index table init %7s s  (wall %s s, load %s)\n' "$t" "$(init_secs "pf_$t")" "$(secs "pf_$t")" "$(load)"
done
awk -v a="$(init_secs pf_1)" -v b="$(init_secs "pf_$N")" -v n="$N" 'BEGIN { printf "index build scaling 1 -> %d threads: %.1fx\n", n, a / b }'

echo "== createindex at $mid targets, then searches over the stored index"
rm -rf "tmp_ci" "t$mid.idx"*
timed ci "$QUELMO" createindex "t$mid" tmp_ci --threads "$N"
printf 'createindex                 %7s s  peak %s MB\n' "$(secs ci)" "$(mb ci)"
for s in 5.7 7.5; do
    search "qi_${mid}_$s" "$QUELMO" "t$mid" "$s"
    printf 'search -s %s with index    %7s s  peak %s MB\n' "$s" "$(secs "qi_${mid}_$s")" "$(mb "qi_${mid}_$s")"
done
rm -rf "tmp_ci" "t$mid.idx"*
