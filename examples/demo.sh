#!/bin/sh
# Runs quelmo on the bundled example (40 SCOPe 2.07 domains): one easy-search
# call searches the FASTA file against itself (createdb, prefilter, gapped
# alignment and the conversion to a tab-separated hit table) and the first hit
# lines are printed.
# Usage: demo.sh path/to/quelmo
set -eu
Q=${1:-build/bin/quelmo}
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${DEMO_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/quelmo-demo.XXXXXX")}
mkdir -p "$OUT"
"$Q" version
echo
echo "== easy-search $HERE/example.fa against itself -> $OUT/result.m8"
"$Q" easy-search "$HERE/example.fa" "$HERE/example.fa" "$OUT/result.m8" "$OUT/tmp" -v 1
echo "first hit lines (query, target, identity, length, mismatches, gap openings, query start/end, target start/end, e-value, bit score):"
head -n 8 "$OUT/result.m8"
echo "$(wc -l < "$OUT/result.m8") hits in $OUT/result.m8"
