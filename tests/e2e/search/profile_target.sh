# Sequences against a profile target: the prefilter runs query against the
# profiles, the alignment with the profiles as queries, and the result comes
# back keyed by the query sequences; every query finds the profile built
# around it. Short k-mers (-k 5) keep the prefilter tables small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/scope_small.fa" seqs -v 1
expect_status 0 "$QUELMO" search seqs seqs aln tmp -a -k 5
expect_status 0 "$QUELMO" result2profile seqs seqs aln prof -v 1
expect_status 0 "$QUELMO" search seqs prof res tmp -k 5 --remove-tmp-files 1
check_db res 5
n=$(wc -l < seqs.index)
[ "$(wc -l < res.index)" -eq "$n" ] || fail "the result is not keyed by the $n query sequences"
# Every query entry lists its own profile (same key) among its hits.
dump res | awk '/^== / { if (key != "" && !found) print key; key = $2; found = 0; next }
                 $1 == key { found = 1 }
                 END { if (key != "" && !found) print key }' > missing.txt
[ ! -s missing.txt ] || fail "queries without their own profile: $(tr '\n' ' ' < missing.txt)"
ls "$(run_dir tmp)" | grep -q -e '^pref' -e '^aln_swapped' && fail "--remove-tmp-files 1 left intermediates"
finish
