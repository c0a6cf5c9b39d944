#!/bin/bash
# The hit table lists the queries in key order, byte for byte the same for any
# thread count and run.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
EXAMPLE="$HERE/../../../examples/example.fa"
expect_status 0 "$QUELMO" createdb "$EXAMPLE" db
expect_status 0 "$QUELMO" prefilter db db pref -k 5 --threads 4
expect_status 0 "$QUELMO" align db db pref aln --threads 4
expect_status 0 "$QUELMO" convertalis db db aln one.m8 --threads 1
for run in 1 2 3; do
    expect_status 0 "$QUELMO" convertalis db db aln many.m8 --threads 7
    expect_same many.m8 one.m8
done
# Queries in the order of their keys.
sort -n -k1,1 db.lookup | cut -f2 > keys
cut -f1 one.m8 | uniq > order
expect_same order keys
finish
