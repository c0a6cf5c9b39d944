#!/bin/sh
# Runs quelmo on the bundled example (40 SCOPe 2.07 domains): builds a sequence
# database from the FASTA file and prints its type. Usage: demo.sh path/to/quelmo
set -eu
Q=${1:-build/bin/quelmo}
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${DEMO_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/quelmo-demo.XXXXXX")}
mkdir -p "$OUT"
"$Q" version
echo "== createdb $HERE/example.fa -> $OUT/exampledb"
"$Q" createdb "$HERE/example.fa" "$OUT/exampledb"
printf "database type: "
"$Q" dbtype "$OUT/exampledb"
echo
echo "Demo output in $OUT"
