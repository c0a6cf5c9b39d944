#!/bin/bash
# Malformed options and positional arguments of a module end with status 1
# and a precise message.
. "$QUELMO_E2E_LIB"

printf '>q1\nMKVLAAGIVGLLL\n' > q.fa
# A fake amino-acid database and an alignment database: type files of 4 bytes.
printf 'MKV\n\0' > qdb; printf '\0\0\0\0' > qdb.dbtype
printf 'x\0' > alndb; printf '\5\0\0\0' > alndb.dbtype

expect_status 1 "$QUELMO" prefilter qdb qdb out --thread 4
expect_contains "$T/err" 'Unrecognized parameter "--thread". Did you mean "--threads" (Threads)?'
expect_status 1 "$QUELMO" prefilter qdb qdb out --threads 2 --threads 2
expect_contains "$T/err" "Duplicate parameter --threads"
expect_status 1 "$QUELMO" prefilter qdb qdb out --threads
expect_contains "$T/err" "Missing argument --threads"
expect_status 1 "$QUELMO" align qdb qdb alndb out -e abc
expect_contains "$T/err" "Error in argument -e"
expect_status 1 "$QUELMO" align qdb qdb alndb out --min-seq-id 5.1
expect_contains "$T/err" "Error in argument --min-seq-id"
expect_status 1 "$QUELMO" align qdb qdb alndb out --gap-open aa:11
expect_contains "$T/err" "Error in value parsing --gap-open"
expect_status 1 "$QUELMO" prefilter qdb qdb out --split-memory-limit 1g
expect_contains "$T/err" "Error in argument regex --split-memory-limit"
expect_status 1 "$QUELMO" prefilter qdb qdb
expect_contains "$T/err" "Not enough input paths provided. 3 paths are required."
expect_status 1 "$QUELMO" prefilter qdb qdb out extra
expect_contains "$T/err" "Too many input paths provided. Only 3 are allowed"

expect_status 1 "$QUELMO" prefilter alndb qdb out
expect_contains "$T/err" 'Input database "alndb" has the wrong type (Alignment)'
expect_contains "$T/err" "Allowed input:"
expect_contains "$T/err" "- Aminoacid"
expect_status 1 "$QUELMO" prefilter missingdb qdb out
expect_contains "$T/err" "Input missingdb does not exist"
expect_status 1 "$QUELMO" convertalis qdb qdb alndb res.m8
expect_contains "$T/err" "Database qdb needs header information"
expect_status 1 "$QUELMO" easy-search q.fa q.fa res.m8 q.fa
expect_contains "$T/err" "Cannot create temporary directory q.fa"
finish
