#!/bin/bash
# Address space follows the input: under a 4 GB cap (ulimit -v, a scheduler's
# virtual-memory limit) the example's search, clustering and index build run
# at 8 threads, with the same outputs as without the cap. The k-mer table
# build once reserved 16 GiB whatever the input.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
EXAMPLE="$HERE/../../../examples/example.fa"
# Sanitizer runtimes reserve terabytes of shadow memory.
if sanitized_build; then
    echo "SKIP: a sanitizer build can not run under an address-space cap"
    exit 0
fi
capped() { (ulimit -v 4000000 && "$@"); }
# Each run gets its own temporary directory: a workflow resumes the steps it
# finds done there, which would let a capped run skip the capped work.

expect_status 0 "$QUELMO" easy-search "$EXAMPLE" "$EXAMPLE" free.m8 tmp1 --threads 8
expect_status 0 capped "$QUELMO" easy-search "$EXAMPLE" "$EXAMPLE" capped.m8 tmp2 --threads 8
[ -s capped.m8 ] || fail "the capped search found no hits"
expect_same capped.m8 free.m8

expect_status 0 "$QUELMO" easy-cluster "$EXAMPLE" free tmp3 --threads 8
expect_status 0 capped "$QUELMO" easy-cluster "$EXAMPLE" capped tmp4 --threads 8
expect_same capped_cluster.tsv free_cluster.tsv
expect_same capped_rep_seq.fasta free_rep_seq.fasta

expect_status 0 "$QUELMO" createdb "$EXAMPLE" free_db
expect_status 0 "$QUELMO" createindex free_db tmp5 --threads 8
expect_status 0 "$QUELMO" createdb "$EXAMPLE" db
expect_status 0 capped "$QUELMO" createindex db tmp6 --threads 8
expect_same db.idx free_db.idx
expect_same db.idx.index free_db.idx.index
expect_status 0 "$QUELMO" search free_db free_db free_aln tmp7 --threads 8
expect_status 0 capped "$QUELMO" search db db aln tmp8 --threads 8
expect_contains "$T/out" "prefilter db db.idx"
expect_status 0 "$QUELMO" convertalis free_db free_db free_aln free_search.m8
expect_status 0 "$QUELMO" convertalis db db aln indexed.m8
[ -s indexed.m8 ] || fail "the capped search through the index found no hits"
expect_same indexed.m8 free_search.m8
# Too many threads for the cap: the threads' buffers fail at once (k-mer
# lists or others, whichever comes first), and the process still ends once,
# with the message, not in a crash of exit handlers raced by the threads.
for run in 1 2 3; do
    rm -rf pref pref.*
    expect_status 3 capped "$QUELMO" prefilter db db pref --threads 32
    expect_contains "$T/err" "could not allocate memory"
done
finish
