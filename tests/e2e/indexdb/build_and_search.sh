# indexdb writes <db>.idx (one data file, or one per writer slot with
# --split), and prefilter against the index gives the same lines as against
# the database in every load mode.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"

make_db "$PROTEINS" db
make_db "$PROTEINS" q
expect_status 0 "$QUELMO" indexdb db db -s 4
[ -f db.idx ] && [ -f db.idx.index ] || fail "no db.idx written"
[ "$(od -An -tu4 db.idx.dbtype | tr -d ' ')" = 9 ] || fail "index type is not 9"
# Every entry starts on a page boundary.
awk -v p="$(getconf PAGESIZE)" '$2 % p != 0 { bad = 1 } END { exit bad }' db.idx.index || fail "unaligned entry"

expect_status 0 "$QUELMO" prefilter q db ref --threads 2
dump_result ref > ref.txt
for mode in 0 1 2 3; do
    expect_status 0 "$QUELMO" prefilter q db.idx viaidx$mode --db-load-mode $mode --threads 2
    dump_result viaidx$mode > idx.txt
    expect_same ref.txt idx.txt
done

mkdir split && make_db "$PROTEINS" split/db
expect_status 0 "$QUELMO" indexdb split/db split/db -s 4 --split 2
for f in split/db.idx.0 split/db.idx.1 split/db.idx.2 split/db.idx.3; do
    [ -f "$f" ] || fail "missing $f"
done
expect_status 0 "$QUELMO" prefilter q split/db.idx viasplit --threads 3
expect_contains "$T/out" "Target split mode. Searching through 2 splits"
dump_result viasplit > split.txt
expect_same ref.txt split.txt
finish
