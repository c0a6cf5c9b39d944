#!/bin/bash
# The help screen of one module: usage line, option groups with values, exit 0.
. "$QUELMO_E2E_LIB"

expect_status 0 "$QUELMO" createdb -h
expect_contains "$T/out" "usage: quelmo createdb <i:fastaFile1[.gz|.bz2]> ... <i:fastaFileN[.gz|.bz2]>|<i:stdin> <o:sequenceDB> [options]"
expect_contains "$T/out" "options: misc:"
expect_contains "$T/out" " --dbtype INT          Database type 0: auto, 1: amino acid 2: nucleotides [0]"
expect_contains "$T/out" "expert:"
expect_contains "$T/out" " --write-lookup INT "
expect_contains "$T/out" "examples:"
expect_contains "$T/out" "references:"
cp "$T/out" "$T/createdb-help"

expect_status 0 "$QUELMO" base:createdb --help
expect_same "$T/out" "$T/createdb-help"

# Options before -h are read first; -h ends the walk.
expect_status 0 "$QUELMO" prefilter --threads 2 -h --bogus
expect_contains "$T/out" "prefilter:"
expect_contains "$T/out" " --threads INT "
expect_contains "$T/out" "[2]"

expect_status 0 "$QUELMO" version
expect_contains "$T/out" "0."
finish
