#!/bin/bash
# createdb of a large protein FASTA at several thread counts: wall time and
# peak memory per run, and a byte comparison of every output file with the
# one-thread run (and with REF_QUELMO's output when given). The input is the
# 3M-target set of search_scale_bench.sh (SCOPe, mutated copies and shuffled
# sequences), made with make_scale_db.py unless FASTA names a file.
#
# usage: createdb_threads_bench.sh [quelmo binary] [work dir] [thread counts]
#   thread counts: e.g. "1 8 15" (default). FASTA=file takes that input;
#   COUNT=n the number of targets generated (3000000). REF_QUELMO=binary also
#   times an older quelmo (its default threads) on the same input.
#   BENCH_LOCK=file: every timed command waits for this lock (flock).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
QUELMO=$(realpath "${1:-$HERE/../../build/bin/quelmo}")
WORK=${2:-/tmp/quelmo-createdb-threads-bench}
THREADS=${3:-1 8 15}
. "$HERE/../lib/scope.sh"
scope_workdir createdb-threads "$WORK"
input=${FASTA:-}
if [ -z "$input" ]; then
    count=${COUNT:-3000000}
    input=$PWD/targets_$count.fa
    [ -f "$input" ] || python3 "$HERE/../prefilter/make_scale_db.py" "$fasta" "$count" "$input" --queries queries.fa
fi
files="db db.index db.dbtype db_h db_h.index db_h.dbtype db.lookup db.source"
# Reads the input once so that the first timed run does not pay for the disk.
cat "$input" > /dev/null

# run NAME BINARY ARGS...: createdb in directory NAME, timed.
run() {
    local name=$1 binary=$2
    shift 2
    rm -rf "$name"
    mkdir "$name"
    (cd "$name" && timed run "$binary" createdb "$input" db "$@")
    printf '%-16s %8s s %8s MB   load %s\n' "$name" "$(secs "$name/run")" "$(mb "$name/run")" \
        "$(cut -d' ' -f1 /proc/loadavg)"
}
same() { # dir1 dir2
    local differ=0
    for f in $files; do
        cmp -s "$1/$f" "$2/$f" || { echo "  $f of $2 differs from $1"; differ=1; }
    done
    [ "$differ" = 1 ] || echo "  $2: every file identical to $1"
}

echo "createdb of $input ($(du -hL "$input" | cut -f1))"
if [ -n "${REF_QUELMO:-}" ]; then
    run ref "$REF_QUELMO"
fi
first=
for t in $THREADS; do
    run "threads_$t" "$QUELMO" --threads "$t"
    [ -n "$first" ] && same "$first" "threads_$t"
    [ -n "$first" ] || first=threads_$t
done
if [ -n "${REF_QUELMO:-}" ]; then
    same ref "$first"
fi
