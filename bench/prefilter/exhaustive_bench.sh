#!/bin/bash
# The exhaustive prefilters on the SCOPe 40% set against itself: cell updates
# per second (query residues x target residues / wall seconds) of
# ungappedprefilter and gappedprefilter at 1 thread (on the first Q queries,
# all targets) and at N threads (every K-th query against all targets; K 1,
# the default, is all against all), beside the k-mer prefilter's time on the
# same work; and the ROC1-style sensitivity (bench/pipeline/roc1.py) over the
# N-thread queries of each prefilter followed by align, beside blastp (the
# table of an all-against-all blastp run can be passed in, else blastp runs
# here when it is installed). Every search keeps at most 300 hits per query
# with e-value cut-off 10. CPU/wall is user+system seconds over wall seconds.
#
#   bench/prefilter/exhaustive_bench.sh QUELMO [--threads N] [--single-queries Q]
#       [--every K] [--workdir DIR] [--blastp-table FILE] [--no-blastp]
# Environment: SCOPE_DIR (default /work/shared/data/bench/scope40); BENCH_LOCK:
# a lock file every timed command waits for (flock), so that benchmarks of
# several people on one machine do not overlap; the wait is not timed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,18p' "$0"; exit 2; }
quelmo=$(readlink -f "$1"); shift
threads=8; single=300; every=1; work=""; blastTable=""; blast=1
while [ $# -gt 0 ]; do
    case "$1" in
        --threads) threads=$2; shift 2 ;;
        --single-queries) single=$2; shift 2 ;;
        --every) every=$2; shift 2 ;;
        --workdir) work=$2; shift 2 ;;
        --blastp-table) blastTable=$(readlink -f "$2"); shift 2 ;;
        --no-blastp) blast=0; shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
scope=${SCOPE_DIR:-/work/shared/data/bench/scope40}
fasta="$scope/astral-40-2.07.fa"
labels="$scope/astral-40-2.07.labels.tsv"
roc1="$here/../pipeline/roc1.py"
if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/exhaustive-bench.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
cd "$work"

# timed NAME CMD...: runs CMD (under BENCH_LOCK when set), log in NAME.log,
# wall seconds and peak KB in NAME.time.
timed() {
    name=$1; shift
    lock=()
    [ -z "${BENCH_LOCK:-}" ] || lock=(flock "$BENCH_LOCK")
    "${lock[@]}" /usr/bin/time -f "%e %M %U %S" -o "$name.time" "$@" > "$name.log" 2>&1 \
        || { echo "$name failed, see $work/$name.log" >&2; tail -5 "$name.log" >&2; exit 1; }
}
secs() { awk '{ print $1 }' "$1.time"; }
# residues DB: sum of the sequence lengths (each entry ends in newline and NUL).
residues() { awk '{ n += $3 - 2 } END { printf "%.0f", n }' "$1.index"; }
# row LABEL NAME CELLS: seconds, peak memory, giga cell updates per second and
# CPU/wall.
row() {
    awk -v l="$1" -v c="$3" '{ printf "%-48s %8.1f s %7d MB  %8.2f GCUPS  CPU/wall %.1f\n", l, $1, $2 / 1024,
        c / $1 / 1e9, ($3 + $4) / $1 }' "$2.time"
}
fresh() { for db in "$@"; do rm -rf "$db" "$db".*; done; }

# The SCOPe letters are lower case, which the exhaustive filters score as X
# (soft-masked); every search here reads the same sequences in upper case.
if [ ! -f db.dbtype ]; then
    awk '/^>/ { print; next } { print toupper($0) }' "$fasta" | LC_ALL=C tr -cd '\11\12\15\40-\176' > upper.fa
    "$quelmo" createdb upper.fa db -v 1
fi
# subset NAME AWK-CONDITION: the entries of db whose index line number NR
# meets the condition, as database NAME and as NAME.fa (for roc1.py).
subset() {
    [ -f "$1.dbtype" ] && return 0
    awk "$2 { print \$1 }" db.index > "$1.keys"
    "$quelmo" createsubdb "$1.keys" db "$1" -v 1 --subdb-mode 1
    awk -F'\t' 'FNR == NR { keep[$1] = 1; next } ($1 in keep) { print $2 }' "$1.keys" db.lookup \
        | awk 'FNR == NR { want[$1] = 1; next } /^>/ { name = substr($1, 2); on = name in want } on' - upper.fa \
        > "$1.fa"
}
subset sub "NR <= $single"
subset sample "(NR - 1) % $every == 0"
all=$(residues db)
part=$(residues sub)
sampled=$(residues sample)
cellsSub=$(awk -v a="$all" -v p="$part" 'BEGIN { printf "%.0f", a * p }')
cellsSample=$(awk -v a="$all" -v p="$sampled" 'BEGIN { printf "%.0f", a * p }')
echo "SCOPe 40%: $(wc -l < db.index) domains, $all residues"
echo "1 thread: first $single queries ($part residues); $threads threads: every $every-th query" \
    "($(wc -l < sample.index) queries, $sampled residues)"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

common="-e 10 --max-seqs 300"
for t in 1 "$threads"; do
    if [ "$t" -eq 1 ]; then query=sub; cells=$cellsSub; what="first $single"; else query=sample; cells=$cellsSample; what="every $every-th"; fi
    for mode in ungapped gapped; do
        fresh "$mode$t"
        # shellcheck disable=SC2086
        timed "$mode$t" "$quelmo" "${mode}prefilter" "$query" db "$mode$t" --threads "$t" $common
        row "${mode}prefilter, $t thread(s), $what" "$mode$t" "$cells"
    done
    for s in 5.7 7.5; do
        fresh "kmer$s-$t"
        # shellcheck disable=SC2086
        timed "kmer$s-$t" "$quelmo" prefilter "$query" db "kmer$s-$t" --threads "$t" -s "$s" --max-seqs 300
        row "k-mer prefilter -s $s, $t thread(s), $what" "kmer$s-$t" "$cells"
    done
done

echo "sensitivity over the $threads-thread queries"
for pref in "gapped$threads" "kmer7.5-$threads" "kmer5.7-$threads" "ungapped$threads"; do
    fresh "aln_$pref"
    timed "aln_$pref" "$quelmo" align sample db "$pref" "aln_$pref" --threads "$threads" -e 10
    printf '%-48s align %7.1f s  ROC1 %s\n' "$pref + align" "$(secs "aln_$pref")" \
        "$(python3 "$roc1" "$labels" --quelmo "aln_$pref" db --queries sample.fa)"
done
if [ -n "$blastTable" ]; then
    printf '%-48s ROC1 %s\n' "blastp (given table)" \
        "$(python3 "$roc1" "$labels" --tab "$blastTable" --queries sample.fa)"
elif [ "$blast" -eq 1 ] && command -v blastp > /dev/null; then
    # (upper.fa is also free of the control characters some SCOPe titles
    # carry, which makeblastdb refuses.)
    makeblastdb -in upper.fa -dbtype prot -out blastdb > makeblastdb.log
    timed blastp blastp -query upper.fa -db blastdb -outfmt 6 -evalue 10 -max_target_seqs 300 \
        -num_threads "$threads" -out blastp.m8
    printf '%-48s %7.1f s  ROC1 %s\n' "blastp, $threads threads, all" "$(secs blastp)" \
        "$(python3 "$roc1" "$labels" --tab blastp.m8 --queries sample.fa)"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
