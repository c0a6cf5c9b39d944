# mergeclusters: a cascade of clusterings folds into one entry per final
# representative, members in the order the cascade gathered them; one step
# reproduces its input; the same output with one thread and many.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../clust/clust.inc"

tsvdb seq 0 "1 A|2 A|3 A|4 A|5 A|6 A|7 A"
# step 1: A=1 {1 2 3}, B=4 {4 5}, C=6 {6}; step 2: A takes C over; 7 is in no cluster
tsvdb s1 6 "1 1|1 2|1 3|4 4|4 5|6 6"
tsvdb s2 6 "1 1|1 6|4 4"
for t in 1 4; do
  expect_status 0 "$QUELMO" mergeclusters seq m$t s1 s2 --threads $t
  expect_contains out "Clustering step 1"
  expect_contains out "Clustering step 2"
  expect_contains out "Write merged clustering"
  [ "$(flat m$t)" = "== 1 1 2 3 6 == 4 4 5 " ] || fail "two steps with $t threads: $(flat m$t)"
  [ "$(python3 "$DBTOOL" type m$t)" = 6 ] || fail "merged result is not a cluster database"
done
# one step: the input's entries, lines cut to their first field
tsvdb s1x 6 "1 1 extra|1 3|1 2|4 4|4 5|6 6"
expect_status 0 "$QUELMO" mergeclusters seq one s1x
[ "$(flat one)" = "== 1 1 3 2 == 4 4 5 == 6 6 " ] || fail "one step: $(flat one)"
# three steps: 4 absorbs 1 (with 6) in step 3
tsvdb s3 6 "4 4|4 1"
expect_status 0 "$QUELMO" mergeclusters seq three s1 s2 s3
expect_contains out "Clustering step 3"
[ "$(flat three)" = "== 4 4 5 1 2 3 6 " ] || fail "three steps: $(flat three)"
# a later step that names a key twice (set cover) is folded in file order,
# whatever the thread count: 1 takes 4's list first, then 4 gathers 6
tsvdb s2dup 6 "1 1|1 4|4 4|4 6"
for t in 1 4; do
  expect_status 0 "$QUELMO" mergeclusters seq dup$t s1 s2dup --threads $t
  [ "$(flat dup$t)" = "== 1 1 2 3 4 5 == 4 6 " ] || fail "key named twice in one step: $(flat dup$t)"
done
# a blank line in a later step is refused, not read as key 0 (which exists)
tsvdb seq0 0 "0 A|1 A|2 A"
tsvdb b1 6 "0 0|1 1|1 2"
# (tsv2db writes no blank line into a result entry: typed afterwards)
tsvdb b2 12 "1 1|1 |0 0"
printf '\006\000\000\000' > b2.dbtype
expect_status 1 "$QUELMO" mergeclusters seq0 blankout b1 b2
expect_contains err "Corrupt result entry 1 in database b2"
# a key that the sequence database lacks
tsvdb bad 6 "1 1|1 99"
expect_status 1 "$QUELMO" mergeclusters seq badout bad
expect_contains err "Key 99 of cluster database"
finish
