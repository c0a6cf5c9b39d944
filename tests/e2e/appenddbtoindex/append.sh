# appenddbtoindex stores databases in an index under two consecutive keys
# (serialized index, data) and refuses bad, duplicate or taken keys.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"

make_db "$PROTEINS" db
printf '>a\nMKV\n>b\nWWWW\n' > small.fa
make_db small.fa small
expect_status 0 "$QUELMO" indexdb db db

expect_status 1 "$QUELMO" appenddbtoindex small db_h db.idx --id-list 100,101
expect_contains "$T/err" "Duplicate ID given. Each database takes two consecutive IDs."
expect_status 1 "$QUELMO" appenddbtoindex small db_h db.idx --id-list 100,12abc
expect_contains "$T/err" "Could not read key 12abc"
expect_status 1 "$QUELMO" appenddbtoindex small db_h db.idx --id-list 100
expect_contains "$T/err" "Same number of databases and keys are needed"
expect_status 1 "$QUELMO" appenddbtoindex small db.idx --id-list 17
expect_contains "$T/err" "Key 18 already exists in database"

expect_status 0 "$QUELMO" appenddbtoindex small db_h db.idx --id-list 100,,102
# Serialized index of 2 entries: 28 * 3 bytes + NUL; data: 5 + 6 bytes + NUL.
grep -q "^100	[0-9]*	85$" db.idx.index || fail "key 100 has the wrong length"
grep -q "^101	[0-9]*	12$" db.idx.index || fail "key 101 has the wrong length"
grep -q "^102	" db.idx.index && grep -q "^103	" db.idx.index || fail "keys 102/103 missing"
sort -n -k1,1 db.idx.index | cmp -s - db.idx.index || fail "index not sorted by key"
off=$(awk '$1 == 101 { print $2 }' db.idx.index)
[ "$(dd if=db.idx bs=1 skip="$off" count=11 2>/dev/null | tr '\0\n' '|/')" = "MKV/|WWWW/|" ] || fail "data of key 101"
# The index still serves searches.
expect_status 0 "$QUELMO" prefilter small db.idx res
finish
