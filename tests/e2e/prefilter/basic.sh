# prefilter on small protein databases: a type-7 database of hit lines
# "key TAB score TAB diagonal", every query present, self hits first.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/fixtures.bash"

make_db "$PROTEINS" db
expect_status 0 "$QUELMO" prefilter db db pref --threads 2
[ "$(od -An -tu4 pref.dbtype | tr -d ' ')" = 7 ] || fail "result type is not 7"
[ "$(wc -l < pref.index)" -eq "$(wc -l < db.index)" ] || fail "not one entry per query"
dump_result pref > lines
grep -v '^== ' lines | grep -qvE '^[0-9]+	-?[0-9]+	-?[0-9]+$' && fail "malformed hit line"
# Same database: each query's first line is its own key with score 65535 on diagonal 0.
awk '/^== / { q = $2; first = 1; next } first { if ($0 != q "\t65535\t0") bad = 1; first = 0 } END { exit bad }' lines \
    || fail "self hit is not the first line"
[ "$(grep -vc '^== ' lines)" -gt "$(wc -l < db.index)" ] || fail "no hits besides the self hits"
finish
