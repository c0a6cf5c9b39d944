#!/bin/bash
# Sensitivity and speed of easy-search on the SCOPe 40% set, all against all,
# side by side with blastp, diamond and psiblast: wall time, peak memory and
# the ROC1-style sensitivity of bench/pipeline/roc1.py. Every tool runs with the
# same threads, e-value cut-off 10 and at least 300 hits per query.
#   quelmo easy-search at -s 1, default, -s 7.5, -s 7.5 --num-iterations 3
#   blastp; diamond blastp --sensitive and --ultra-sensitive
#   psiblast, 3 iterations, first 1,000 queries against all (and quelmo's
#   iterative search on the same 1,000 queries, at -s 7.5 and at -s 9 -k 5)
#
#   bench/workflow/scope_easy_search.sh QUELMO [--threads N] [--workdir DIR] [--no-peers]
#       [--psiblast-queries N]   (default 1000; the sensitivity of the runs on
#                                 the subset is averaged over its queries only)
#       [--subset-only]          (only the runs on the subset: quelmo's and psiblast)
# Environment: SCOPE_DIR (default /work/shared/data/bench/scope40); BENCH_LOCK:
# a lock file every timed command waits for (flock; the wait is not timed).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,16p' "$0"; exit 2; }
quelmo=$(readlink -f "$1"); shift
threads=8; work=""; peers=1; nsub=1000; whole=1
while [ $# -gt 0 ]; do
    case "$1" in
        --threads) threads=$2; shift 2 ;;
        --workdir) work=$2; shift 2 ;;
        --no-peers) peers=0; shift ;;
        --psiblast-queries) nsub=$2; shift 2 ;;
        --subset-only) whole=0; shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
. "$here/../lib/scope.sh"
scope_workdir search-bench "$work"
subset=first$nsub.fa
awk -v n="$nsub" '/^>/ { i++ } i <= n' "$fasta" > "$subset"

# run NAME HITS CMD...: wall time, peak memory and sensitivity of one search
# whose BLAST-style table (e-value column 11, bit score 12) is HITS. With
# QUERIES set (a FASTA file) the sensitivity is averaged over its queries only.
QUERIES=""
run() {
    name=$1; hits=$2; shift 2
    lock=()
    [ -z "${BENCH_LOCK:-}" ] || lock=(flock "$BENCH_LOCK")
    if ! "${lock[@]}" /usr/bin/time -f "%e %M" -o "$name.time" "$@" > "$name.log" 2>&1; then
        echo "$name failed, see $work/$name.log" >&2
        return 0
    fi
    read -r secs kb < "$name.time"
    set -- "$labels" --tab "$hits"
    [ -z "$QUERIES" ] || set -- "$@" --queries "$QUERIES"
    printf '%-48s %8.1f s %7d MB  ROC1 %s\n' "$name" "$secs" $((kb / 1024)) "$(python3 "$roc1" "$@")"
}

echo "SCOPe 40%: $(grep -c '^>' "$fasta") domains, $threads threads"
common="--threads $threads -e 10 --max-seqs 300"
whole_runs=("-s 1" "" "-s 7.5" "-s 7.5 --num-iterations 3")
[ "$whole" -eq 1 ] || whole_runs=()
for s in "${whole_runs[@]}"; do
    name="easy-search ${s:-default}"
    out="es$(echo "$s" | tr -d ' .-').m8"
    # shellcheck disable=SC2086
    run "$name" "$out" "$quelmo" easy-search "$fasta" "$fasta" "$out" "tmp$out" $common $s
done
QUERIES=$subset
# The subset's queries are harder than the average: a more sensitive first
# prefilter (-s 9, shorter k-mers) is what lifts three iterations past psiblast.
for s in "-s 7.5 --num-iterations 3" "-s 9 -k 5 --num-iterations 3"; do
    out="essub$(echo "$s" | tr -d ' .-').m8"
    # shellcheck disable=SC2086
    run "easy-search $s ($nsub)" "$out" \
        "$quelmo" easy-search "$subset" "$fasta" "$out" "tmp$out" $common $s
done
QUERIES=""

[ "$peers" -eq 1 ] || exit 0
# makeblastdb and diamond refuse some control characters that SCOPe titles carry.
LC_ALL=C tr -cd '\11\12\15\40-\176' < "$fasta" > clean.fa
LC_ALL=C tr -cd '\11\12\15\40-\176' < "$subset" > clean_subset.fa
if command -v psiblast > /dev/null; then
    makeblastdb -in clean.fa -dbtype prot -out blastdb > /dev/null
    if [ "$whole" -eq 1 ]; then
        run "blastp" blastp.m8 blastp -query clean.fa -db blastdb -outfmt 6 -evalue 10 -max_target_seqs 300 \
            -num_threads "$threads" -out blastp.m8
    fi
    # Only each query's last iteration is scored; the same run stopped after
    # iterations 1 and 2 is scored too (not timed).
    QUERIES=$subset
    run "psiblast 3 iterations ($nsub)" psiblast.m8 sh -c "psiblast -query clean_subset.fa -db blastdb -outfmt 7 \
        -evalue 10 -max_target_seqs 300 -num_iterations 3 -num_threads $threads > psiblast.out \
        && awk -f '$here/psiblast_last_iteration.awk' psiblast.out > psiblast.m8"
    for k in 1 2; do
        awk -v K=$k -f "$here/psiblast_last_iteration.awk" psiblast.out > "psiblast$k.m8"
        printf '%-48s %21s  ROC1 %s\n' "psiblast after iteration $k ($nsub)" "" \
            "$(python3 "$roc1" "$labels" --tab "psiblast$k.m8" --queries "$subset")"
    done
    QUERIES=""
else
    echo "blastp and psiblast not run (install Debian ncbi-blast+)"
fi
if [ "$whole" -eq 0 ]; then
    exit 0
elif command -v diamond > /dev/null; then
    diamond makedb --in clean.fa -d diamonddb > /dev/null 2>&1
    for mode in --sensitive --ultra-sensitive; do
        run "diamond $mode" "diamond$mode.m8" diamond blastp -q clean.fa -d diamonddb -o "diamond$mode.m8" \
            --outfmt 6 --evalue 10 --max-target-seqs 300 --threads "$threads" "$mode"
    done
else
    echo "diamond not run (install Debian diamond-aligner)"
fi
