# Set-up shared by the SCOPe 40% benchmarks (bash; sourced, not run): the
# data files, the ROC1 scorer, the options, the work directory and timed steps.
# Environment: SCOPE_DIR (default /work/shared/data/bench/scope40); BENCH_LOCK:
# a lock file every timed command waits for (flock), so that benchmarks of
# several people on one machine do not overlap; the wait is not timed.
scope=${SCOPE_DIR:-/work/shared/data/bench/scope40}
fasta="$scope/astral-40-2.07.fa"
labels="$scope/astral-40-2.07.labels.tsv"
roc1="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/pipeline/roc1.py"

# bench_options "NAME..." ARGS...: reads the options "--NAME VALUE" of ARGS
# into the variables NAME (with "_" for "-"); a name written "NAME!" is a flag
# without a value that sets NAME to 1. Any other argument ends the benchmark
# with status 2.
bench_options() {
    local names=" $1 " opt
    shift
    while [ $# -gt 0 ]; do
        opt=${1#--}
        if [ "$opt" = "$1" ] || [[ "$names" != *" $opt "* && "$names" != *" $opt! "* ]]; then
            echo "unknown option $1" >&2
            exit 2
        elif [[ "$names" == *" $opt! "* ]]; then
            printf -v "${opt//-/_}" 1
            shift
        elif [ $# -lt 2 ]; then
            echo "option $1 needs a value" >&2
            exit 2
        else
            printf -v "${opt//-/_}" '%s' "$2"
            shift 2
        fi
    done
}

# scope_workdir PREFIX DIR: enters DIR (made when missing), or without DIR a
# new temporary directory PREFIX.XXXXXX that is removed at exit; sets work.
scope_workdir() {
    work=$2
    if [ -z "$work" ]; then
        work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
        trap 'rm -rf "$work"' EXIT
    fi
    mkdir -p "$work"
    cd "$work" || exit 1
}

# timed NAME CMD...: runs CMD (under BENCH_LOCK when set), log in NAME.log,
# wall seconds and peak KB in NAME.time; a failure ends the benchmark.
timed() {
    local name=$1 lock=()
    shift
    [ -z "${BENCH_LOCK:-}" ] || lock=(flock "$BENCH_LOCK")
    "${lock[@]}" /usr/bin/time -f "%e %M" -o "$name.time" "$@" > "$name.log" 2>&1 \
        || { echo "$name failed, see $work/$name.log" >&2; tail -5 "$name.log" >&2; exit 1; }
}
# wanted NAME: whether the row NAME is in the comma-separated list rows (every
# row when the list is empty).
wanted() { [ -z "${rows:-}" ] || case ",$rows," in *",$1,"*) true ;; *) false ;; esac; }
secs() { awk '{ print $1 }' "$1.time"; }
mb() { awk '{ printf "%d", $2 / 1024 }' "$1.time"; }
