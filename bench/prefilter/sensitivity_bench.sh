#!/bin/bash
# Sensitivity against speed at high sensitivity on the SCOPe 40% set, all
# against all, in one run: quelmo prefilter+align at -s 5.7, -s 7.5,
# -s 7.5 -k 5 and -s 9, and diamond blastp --sensitive and --ultra-sensitive
# (-e 10 -k 1000), each with its ROC1 (bench/pipeline/roc1.py), wall time and
# the quelmo/diamond time ratios.
#
#   bench/prefilter/sensitivity_bench.sh [quelmo binary] [threads N] [work dir]
# Without a work dir the databases go to a temporary directory removed at the
# end. diamond is the Debian package diamond-aligner; without it only the
# quelmo rows are printed.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
QUELMO=$(readlink -f "${1:-$HERE/../../build/bin/quelmo}")
N=${2:-8}
WORK=${3:-}
. "$HERE/../lib/scope.sh"
scope_workdir prefilter-sens "$WORK"

row() { # label seconds roc1 [prefilter seconds]
    printf '%-28s ROC1 %6s  %8.2f s' "$1" "$3" "$2"
    [ $# -ge 4 ] && printf '  (prefilter %.2f s)' "$4"
    printf '\n'
}

echo "SCOPe 40%: $(grep -c '^>' "$fasta") domains all against all, $N threads"
[ -f db.dbtype ] || "$QUELMO" createdb "$fasta" db > createdb.log 2>&1
declare -A QTIME
for setting in "-s 5.7" "-s 7.5" "-s 7.5 -k 5" "-s 9"; do
    tag=$(echo "$setting" | tr -d ' -')
    rm -rf "pref_$tag" "pref_$tag".* "aln_$tag" "aln_$tag".*
    # shellcheck disable=SC2086 # the setting splits into its options
    timed "prefilter_$tag" "$QUELMO" prefilter db db "pref_$tag" --threads "$N" $setting
    timed "align_$tag" "$QUELMO" align db db "pref_$tag" "aln_$tag" --threads "$N" -e 10
    total=$(awk -v a="$(secs "prefilter_$tag")" -v b="$(secs "align_$tag")" 'BEGIN { print a + b }')
    QTIME[$tag]=$total
    row "quelmo $setting" "$total" "$(python3 "$roc1" "$labels" --quelmo "aln_$tag" db | cut -f1)" "$(secs "prefilter_$tag")"
done

if ! command -v diamond > /dev/null; then
    echo "diamond not installed (Debian diamond-aligner): no comparison"
    exit 0
fi
# diamond refuses some control characters that SCOPe titles carry.
[ -f diamond.fa ] || LC_ALL=C tr -cd '\11\12\15\40-\176' < "$fasta" > diamond.fa
[ -f diamond.dmnd ] || diamond makedb --in diamond.fa -d diamond > makedb.log 2>&1
declare -A DTIME
for mode in sensitive ultra-sensitive; do
    timed "diamond_$mode" diamond blastp -q diamond.fa -d diamond -o "diamond_$mode.tsv" --"$mode" \
        -e 10 -k 1000 --threads "$N" --outfmt 6
    DTIME[$mode]=$(secs "diamond_$mode")
    row "diamond --$mode" "${DTIME[$mode]}" "$(python3 "$roc1" "$labels" --tab "diamond_$mode.tsv" | cut -f1)"
done
ratio() { awk -v a="$2" -v b="$3" -v l="$1" 'BEGIN { printf "%-44s %.2f\n", l, a / b }'; }
echo "time ratios (quelmo / diamond; goals: <1 and <=0.5)"
ratio "quelmo -s 7.5 -k 5 / diamond --ultra-sensitive" "${QTIME[s7.5k5]}" "${DTIME[ultra-sensitive]}"
ratio "quelmo -s 9 / diamond --ultra-sensitive" "${QTIME[s9]}" "${DTIME[ultra-sensitive]}"
ratio "quelmo -s 7.5 / diamond --ultra-sensitive" "${QTIME[s7.5]}" "${DTIME[ultra-sensitive]}"
ratio "quelmo -s 5.7 / diamond --sensitive" "${QTIME[s5.7]}" "${DTIME[sensitive]}"
