#!/bin/bash
# Sensitivity and speed of the search pipeline on the SCOPe 40% set (14,323
# domains, all against all): createdb, prefilter and align with quelmo, timed
# step by step, scored by the ROC1-style measure of roc1.py; optionally the same
# search with blastp for comparison.
#
#   bench/pipeline/scope_sensitivity.sh QUELMO [options]
#     --threads N        threads for every step (default: all processors)
#     --blast            also run makeblastdb + blastp (-evalue 10, -max_target_seqs 4000)
#     --workdir DIR      keep the databases there (default: a temporary directory)
#     --prefilter "ARGS" extra prefilter arguments (e.g. "-s 7.5 --max-seqs 1000")
#     --align "ARGS"     extra align arguments (e.g. "-e 10")
# Environment: SCOPE_DIR (default /work/shared/data/bench/scope40).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,13p' "$0"; exit 2; }
quelmo=$(readlink -f "$1"); shift
threads=$(nproc); blast=0; work=""; pargs=""; aargs=""
while [ $# -gt 0 ]; do
    case "$1" in
        --threads) threads=$2; shift 2 ;;
        --blast) blast=1; shift ;;
        --workdir) work=$2; shift 2 ;;
        --prefilter) pargs=$2; shift 2 ;;
        --align) aargs=$2; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
. "$here/../lib/scope.sh"
scope_workdir scope-bench "$work"

# step NAME CMD...: run, log to NAME.log, print wall seconds and peak memory
step() {
    name=$1
    timed "$@"
    read -r secs kb < "$name.time"
    printf '%-12s %8.2f s %8d MB\n' "$name" "$secs" $((kb / 1024))
    total=$(awk -v a="$total" -v b="$secs" 'BEGIN { print a + b }')
}

echo "quelmo on $(grep -c '^>' "$fasta") SCOPe domains, $threads threads, prefilter: ${pargs:-defaults}, align: ${aargs:-defaults}"
total=0
rm -rf db* pref* aln*
step createdb "$quelmo" createdb "$fasta" db
# shellcheck disable=SC2086 # the extra arguments are meant to split into words
step prefilter "$quelmo" prefilter db db pref --threads "$threads" $pargs
# shellcheck disable=SC2086
step align "$quelmo" align db db pref aln --threads "$threads" $aargs
printf '%-12s %8.2f s\n' "total" "$total"
printf '%-12s %s\n' "sensitivity" "$(python3 "$roc1" "$labels" --quelmo aln db)"
hits=$(cat aln.index | wc -l)
printf '%-12s %s\n' "hits" "$(python3 "$here/../../tests/e2e/pipeline/dbtool.py" dump aln | grep -vc '^== ') for $hits queries"

if [ "$blast" -eq 1 ]; then
    command -v blastp > /dev/null || { echo "blastp not installed (Debian ncbi-blast+)"; exit 0; }
    echo "blastp, $threads threads"
    total=0
    step makeblastdb makeblastdb -in "$fasta" -dbtype prot -out blastdb
    step blastp blastp -query "$fasta" -db blastdb -outfmt 6 -evalue 10 -max_target_seqs 4000 \
        -num_threads "$threads" -out blast.tsv
    printf '%-12s %8.2f s\n' "total" "$total"
    printf '%-12s %s\n' "sensitivity" "$(python3 "$roc1" "$labels" --tab blast.tsv)"
fi
