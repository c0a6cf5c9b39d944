# The exhaustive search cuts the target into slices that fit the disk
# allowance, searches every slice against all queries and merges them: with a
# small allowance it takes several slices, and every query finds itself.
# Short k-mers (-k 5) keep the prefilter tables small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/scope_small.fa" seqs -v 1
expect_status 0 "$QUELMO" search seqs seqs res tmp -k 5 --exhaustive-search 1 --disk-space-limit 20K
check_db res 5
run=$(run_dir tmp)
[ -f "$run/aln_2.checkpoint" ] || fail "a 20 KiB allowance did not cut the target into slices"
dump res | awk '/^== / { if (key != "" && !found) print key; key = $2; found = 0; next }
                 $1 == key { found = 1 }
                 END { if (key != "" && !found) print key }' > missing.txt
[ ! -s missing.txt ] || fail "queries that did not find themselves: $(tr '\n' ' ' < missing.txt)"
expect_status 1 "$QUELMO" search seqs seqs gpu tmp -k 5 --exhaustive-search 1 --gpu 1
expect_contains err "No GPU support in exhaustive search"
finish
