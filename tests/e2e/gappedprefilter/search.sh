# gappedprefilter: every query against every target with the gapped striped
# engine, kept by score and e-value; followed by align it finds the k-mer
# path's best target per query.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"

awk '/^>/ { print; next } { print toupper($0) }' "$PROTEINS" > all.fa
awk '/^>/ { n++ } n <= 20' all.fa > q.fa
awk '/^>/ { n++ } n > 20' all.fa > t.fa
make_db q.fa q
make_db t.fa t

expect_status 0 "$QUELMO" gappedprefilter q t g1 --threads 1
[ "$(od -An -tu4 g1.dbtype | tr -d ' ')" = 7 ] || fail "result type is not 7"
[ "$(wc -l < g1.index)" -eq 20 ] || fail "not one entry per query"
expect_status 0 "$QUELMO" gappedprefilter q t g3 --threads 3
dump_result g1 > g1.txt; dump_result g3 > g3.txt
expect_same g1.txt g3.txt
grep -v '^== ' g1.txt | grep -qvE '^[0-9]+	[0-9]+	0$' && fail "malformed hit line"
awk '/^== / { p = ""; next } { if (p != "" && ($2 > ps || ($2 == ps && $1 <= pk))) bad = 1; p = 1; ps = $2; pk = $1 }
     END { exit bad }' g1.txt || fail "hits out of order"

# A strict e-value keeps a subset of the hits, each with its score unchanged.
expect_status 0 "$QUELMO" gappedprefilter q t gstrict -e 1e-20 --threads 2
dump_result gstrict | grep -v '^== ' | sort > strict.lines
grep -v '^== ' g1.txt | sort > all.lines
[ "$(wc -l < strict.lines)" -lt "$(wc -l < all.lines)" ] || fail "-e does not filter"
[ -z "$(comm -23 strict.lines all.lines)" ] || fail "strict hits are not a subset"

best() {
    dump_result "$1" | awk '/^== / { q = $2; first = 1; next } first { print q, $1; first = 0 }' | LC_ALL=C sort -k1,1
}
expect_status 0 "$QUELMO" prefilter q t kpref --threads 2
expect_status 0 "$QUELMO" align q t kpref kaln --threads 2
expect_status 0 "$QUELMO" align q t g1 galn --threads 2
best kaln > kbest; best galn > gbest
[ -s kbest ] || fail "the k-mer path found nothing"
LC_ALL=C join kbest gbest > both
[ "$(wc -l < both)" -eq "$(wc -l < kbest)" ] || fail "exhaustive path misses queries the k-mer path aligns"
awk '$2 != $3 { bad = 1; print "query " $1 ": k-mer path " $2 ", exhaustive " $3 } END { exit bad }' both >&2 \
    || fail "best targets differ"

# QUELMO_FORCE_GPU turns the GPU path on, which needs a padded target.
expect_status 1 env QUELMO_FORCE_GPU=1 "$QUELMO" gappedprefilter q t gg
expect_contains err "Database t is not a valid GPU database"
finish
