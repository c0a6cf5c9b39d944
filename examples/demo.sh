#!/bin/sh
# Runs quelmo on the bundled example (40 SCOPe 2.07 domains): builds a sequence
# database from the FASTA file, searches it against itself module by module
# (prefilter, then gapped alignment) and prints the first alignment lines.
# Usage: demo.sh path/to/quelmo
set -eu
Q=${1:-build/bin/quelmo}
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${DEMO_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/quelmo-demo.XXXXXX")}
mkdir -p "$OUT"
# One data file per output instead of one per thread, for easy reading.
export QUELMO_FORCE_MERGE=1
"$Q" version
echo
echo "== createdb $HERE/example.fa -> $OUT/exampledb"
"$Q" createdb "$HERE/example.fa" "$OUT/exampledb" -v 1
printf "database type: "
"$Q" dbtype "$OUT/exampledb"
echo
echo "== prefilter and align: all against all"
"$Q" prefilter "$OUT/exampledb" "$OUT/exampledb" "$OUT/pref" -v 1
"$Q" align "$OUT/exampledb" "$OUT/exampledb" "$OUT/pref" "$OUT/aln" -v 1 -e 0.001 --alignment-mode 3
echo "first alignment lines (target key, score, identity, e-value, query start/end/length, target start/end/length):"
tr -d '\000' < "$OUT/aln" | head -n 8
echo "Demo output in $OUT"
