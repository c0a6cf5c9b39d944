# --prefilter-mode 3 asks the exhaustive filter for alignments, which only the
# GPU scan writes; on the CPU it is refused before any output exists, so no
# hit lines typed as alignments are left for convertalis to choke on. The
# search workflow passes the refusal on.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"
. "$HERE/exhaustive.inc"

split_dbs
expect_status 1 "$QUELMO" ungappedprefilter q t out --prefilter-mode 3
expect_contains err "--prefilter-mode 3 needs the GPU filter"
[ ! -e out.dbtype ] && [ ! -e out.index ] || fail "a refused run left an output database"
expect_status 0 "$QUELMO" ungappedprefilter q t hits --prefilter-mode 1
[ "$(od -An -tu4 hits.dbtype | tr -d ' ')" = 7 ] || fail "mode 1 does not write a prefilter result"

expect_status 1 "$QUELMO" easy-search q.fa t.fa res.m8 tmp --prefilter-mode 3
[ ! -s res.m8 ] || fail "a refused search wrote a result table"
expect_contains err "--prefilter-mode 3 needs the GPU filter"
finish
