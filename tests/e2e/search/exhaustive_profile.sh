# Exhaustive search against profiles: the profile entries are cut into slices
# and become the prefilter queries, so a precomputed index beside the profile
# database must not replace it (the index's entries are k-mer tables, which
# the prefilter cannot read as queries). The result is the same with and
# without the index, and every query finds the profile built around it.
# Short k-mers (-k 5) keep the prefilter tables small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/scope_small.fa" seqs -v 1
expect_status 0 "$QUELMO" search seqs seqs aln tmp -a -k 5 -v 1
expect_status 0 "$QUELMO" result2profile seqs seqs aln prof -v 1

QUELMO_IGNORE_INDEX=1 expect_status 0 "$QUELMO" search seqs prof plain tmp -k 5 --exhaustive-search 1 \
    --disk-space-limit 20K -v 1
expect_status 0 "$QUELMO" createindex prof idxtmp -k 5 -s 7 -v 1
[ -f prof.idx.dbtype ] || fail "createindex wrote no index beside the profiles"
expect_status 0 "$QUELMO" search seqs prof indexed tmp -k 5 --exhaustive-search 1 --disk-space-limit 20K -v 1
check_db indexed 5
same_db plain indexed
[ "$(wc -l < indexed.index)" -eq "$(wc -l < seqs.index)" ] || fail "the result is not keyed by the query sequences"
dump indexed | awk '/^== / { if (key != "" && !found) print key; key = $2; found = 0; next }
                     $1 == key { found = 1 }
                     END { if (key != "" && !found) print key }' > missing.txt
[ ! -s missing.txt ] || fail "queries without their own profile: $(tr '\n' ' ' < missing.txt)"

# The index itself has no entries to slice: refused before any run directory.
expect_status 1 "$QUELMO" search seqs prof.idx direct tmp2 -k 5 --exhaustive-search 1
expect_contains err "An exhaustive search reads the target's entries, not its index"
[ ! -e tmp2/latest ] || fail "a refused search made a run directory"
finish
