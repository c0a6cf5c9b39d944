#!/bin/bash
# Output rate of convertalis: lines per second for the default 12 columns and
# with the alignment rows (qaln, taln), on an all-against-all search of a
# FASTA file (default: the SCOPe 40% set).
#
#   bench/convertalis/convertalis_rate.sh QUELMO [FASTA] [--threads N] [--repeat R] [--align "ARGS"]
#       [--replicate K]
# The search runs once (--align adds align options); --replicate K repeats
# every hit line K times, for enough lines to measure the rate rather than
# the start-up. Each conversion runs R times (default 3), the best time counts.
set -eu
[ $# -ge 1 ] || { sed -n '2,11p' "$0"; exit 2; }
quelmo=$(readlink -f "$1"); shift
fasta=${SCOPE_DIR:-/work/shared/data/bench/scope40}/astral-40-2.07.fa
if [ $# -ge 1 ] && [ "${1#--}" = "$1" ]; then fasta=$(readlink -f "$1"); shift; fi
threads=$(nproc); repeat=3; align_args=""; replicate=1
while [ $# -gt 0 ]; do
    case "$1" in
        --threads) threads=$2; shift 2 ;;
        --repeat) repeat=$2; shift 2 ;;
        --align) align_args=$2; shift 2 ;;
        --replicate) replicate=$2; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT; cd "$work"
"$quelmo" createdb "$fasta" db > /dev/null
"$quelmo" prefilter db db pref --threads "$threads" > /dev/null
# shellcheck disable=SC2086
QUELMO_FORCE_MERGE=1 "$quelmo" align db db pref hits -a --threads "$threads" $align_args > /dev/null
sort -n -k1,1 hits.index | while read -r key off len; do
    tail -c +"$((off + 1))" hits | head -c "$len" | tr -d '\000' |
        awk -v k="$key" -v r="$replicate" '{ for (i = 0; i < r; i++) print k "\t" $0 }'
done > hits.tsv
"$quelmo" tsv2db hits.tsv aln --output-dbtype 5 > /dev/null
run() { # name, then extra convertalis options
    name=$1; shift
    best=""
    for _ in $(seq "$repeat"); do
        start=$(date +%s.%N)
        "$quelmo" convertalis db db aln out.m8 --threads "$threads" "$@" > /dev/null
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" -eq 1 ]; then best=$t; fi
    done
    lines=$(wc -l < out.m8)
    printf '%-14s %10d lines %8.3f s %12.0f lines/s\n' "$name" "$lines" "$best" "$(echo "$lines / $best" | bc -l)"
}
echo "convertalis, $threads threads, $(grep -c '>' "$fasta") sequences"
run default
run alignment-rows --format-output query,target,fident,alnlen,qstart,qend,tstart,tend,evalue,bits,qaln,taln
