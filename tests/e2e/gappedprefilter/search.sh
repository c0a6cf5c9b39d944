# gappedprefilter: every query against every target with the gapped striped
# engine, kept by score and e-value; followed by align it finds the k-mer
# path's best target per query.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"
. "$HERE/../ungappedprefilter/exhaustive.inc"

split_dbs

expect_status 0 "$QUELMO" gappedprefilter q t g1 --threads 1
[ "$(od -An -tu4 g1.dbtype | tr -d ' ')" = 7 ] || fail "result type is not 7"
[ "$(wc -l < g1.index)" -eq 20 ] || fail "not one entry per query"
expect_status 0 "$QUELMO" gappedprefilter q t g3 --threads 3
dump_result g1 > g1.txt; dump_result g3 > g3.txt
expect_same g1.txt g3.txt
expect_hit_lines g1.txt

# A strict e-value keeps a subset of the hits, each with its score unchanged.
expect_status 0 "$QUELMO" gappedprefilter q t gstrict -e 1e-20 --threads 2
dump_result gstrict | grep -v '^== ' | sort > strict.lines
grep -v '^== ' g1.txt | sort > all.lines
[ "$(wc -l < strict.lines)" -lt "$(wc -l < all.lines)" ] || fail "-e does not filter"
[ -z "$(comm -23 strict.lines all.lines)" ] || fail "strict hits are not a subset"

expect_kmer_path_best g1

# QUELMO_FORCE_GPU turns the GPU path on, which needs a padded target.
expect_status 1 env QUELMO_FORCE_GPU=1 "$QUELMO" gappedprefilter q t gg
expect_contains err "Database t is not a valid GPU database"
finish
