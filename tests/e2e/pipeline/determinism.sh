# Outputs must not depend on the thread count, the split plan or on whether the
# inputs were compressed: createdb, prefilter, align, compress/decompress and
# concatdbs run once with 1 thread and again with many (and prefilter with
# three target or query splits); the merged outputs must hold the same entries
# under the same keys. createdb must write the same files from plain, gzip and
# standard input.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"

# createdb (one thread by design): plain, gzip and standard input give the same files
expect_status 0 "$QUELMO" createdb "$PROTEINS" db
gzip -c "$PROTEINS" > in.fa.gz
expect_status 0 "$QUELMO" createdb in.fa.gz dbz
expect_status 0 sh -c '"$1" createdb stdin dbs < "$2"' sh "$QUELMO" "$PROTEINS"
for s in "" .index .dbtype _h _h.index _h.dbtype .lookup; do
    expect_same "db$s" "dbz$s"
    expect_same "db$s" "dbs$s"
done
expect_status 0 "$QUELMO" createdb "$PROTEINS" cdb --compressed 1
check_db cdb 0
check_db cdb_h 12

ls > .before
expect_status 0 "$QUELMO" prefilter db db pref1 --threads 1
check_hits pref1 db db
for run in "pref8 --threads 8" "prefT --split 3 --split-mode 0 --threads 4" \
           "prefQ --split 3 --split-mode 1 --threads 4"; do
    set -- $run
    expect_status 0 "$QUELMO" prefilter db db "$@"
    same_db pref1 "$1"
done
expect_status 0 "$QUELMO" prefilter cdb cdb prefZ --threads 8
same_db pref1 prefZ
expect_status 0 "$QUELMO" prefilter db db prefC --threads 8 --compressed 1
check_db prefC 7
expect_status 0 "$QUELMO" decompress prefC prefD
same_db pref1 prefD
# nothing but the outputs themselves is left behind by the split runs
ls | grep -v -e '^pref[18TQCZD]\(\.[0-9]*\)\?$' -e '^pref[18TQCZD]\.\(index\|dbtype\)$' | sort > .after
expect_same .before .after

expect_status 0 "$QUELMO" align db db pref1 aln1 -a --threads 1
check_alns aln1 db db pref1
expect_status 0 "$QUELMO" align db db pref8 aln8 -a --threads 8
same_db aln1 aln8
expect_status 0 "$QUELMO" align cdb cdb prefC alnC -a --threads 8
same_db aln1 alnC

# compress and decompress round trips; compressed inputs read like plain ones
expect_status 0 "$QUELMO" compress aln1 caln1 --threads 1
expect_status 0 "$QUELMO" compress aln1 caln8 --threads 8
check_db caln8 5
expect_status 0 "$QUELMO" decompress caln1 daln1 --threads 1
expect_status 0 "$QUELMO" decompress caln8 daln8 --threads 8
same_db aln1 daln1
same_db aln1 daln8

expect_status 0 "$QUELMO" concatdbs aln1 aln8 cat1 --threads 1
expect_status 0 "$QUELMO" concatdbs aln8 aln1 cat8 --threads 8
check_db cat1 5
same_db cat1 cat8
n=$(wc -l < aln1.index)
[ "$(wc -l < cat1.index)" -eq $((2 * n)) ] || fail "concatdbs did not keep every entry of both inputs"
finish
