# The exhaustive prefilter (--prefilter-mode 2) pairs every query with every
# target by listing the keys of the target's ".index" file. A precomputed index
# beside the target is passed by, since the ".index" of db.idx names its
# entries (version, matrices, k-mer tables), not the targets: the results are
# those of the search without the index. A bare index as target is refused.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db -v 1
n=$(wc -l < db.index)

# Each row: the options of one search, run without and with the index.
rows='-a
--alignment-mode 1
--num-iterations 2'
i=0
while read -r opts; do
    i=$((i + 1))
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" search db db "plain$i" "tmp_plain$i" --prefilter-mode 2 --threads 3 $opts
    dump "plain$i" > "plain$i.txt"
done <<EOF
$rows
EOF
# Every query is paired with every target, itself included.
pairs=$(awk '/^== / { next } { n++ } END { print n + 0 }' plain1.txt)
[ "$pairs" -gt "$n" ] || fail "the exhaustive search found only $pairs hits for $n queries"

expect_status 0 "$QUELMO" createindex db tmp_index -k 5 --threads 3
[ -f db.idx.dbtype ] || fail "createindex wrote no db.idx"
i=0
while read -r opts; do
    i=$((i + 1))
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" search db db "indexed$i" "tmp_indexed$i" --prefilter-mode 2 --threads 3 $opts
    dump "indexed$i" > "indexed$i.txt"
    expect_same "plain$i.txt" "indexed$i.txt"
done <<EOF
$rows
EOF

expect_status 1 "$QUELMO" search db db.idx direct tmp_direct --prefilter-mode 2
expect_contains err "The exhaustive prefilter (--prefilter-mode 2) reads the target's entries, not its index"
[ ! -e tmp_direct/latest ] || fail "a refused search made a run directory"
[ ! -e direct.dbtype ] || fail "a refused search wrote a result"
finish
