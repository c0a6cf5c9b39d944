# A precomputed index stands in for its database: the aligners read the real
# sequences it embeds, never its masked k-mer residue store, so every search
# and alignment module gives over db.idx what it gives over the database.
# The index has its own name, though: searching db against itself through its
# index is a search against "db.idx", exactly like a search against a copy of
# db under another name. Self hits are then aligned like any other pair
# instead of being taken as identities, which shows only where the identity
# is estimated from the score (no backtrace); with -a the bytes are equal.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

# -k 5 keeps the index tables small; -s 5.7 is the index's own sensitivity.
K="-k 5 -s 5.7 --threads 3"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db -v 1
expect_status 0 "$QUELMO" cpdb db copy -v 1
expect_status 0 "$QUELMO" cpdb db_h copy_h -v 1
cols=query,target,fident,pident,nident,mismatch,qstart,qend,tstart,tend,evalue,bits,cigar,qaln,taln

# Plain results (no index exists yet). In name: search OPTIONS.
search_plain() { # name query target options...
    n=$1 q=$2 t=$3; shift 3
    expect_status 0 "$QUELMO" search "$q" "$t" "$n" "tmp_$n" $K "$@"
    dump "$n" > "$n.txt"
}
search_plain ref_a db db -a
search_plain ref_copy db copy
search_plain ref_copy_exact db copy --exact-kmer-matching 1
expect_status 0 "$QUELMO" convertalis db db ref_a ref_a.m8 --format-output "$cols"
# Every self hit of the backtraced search is an exact match.
awk -F'\t' '$1 == $2 && ($3 != "1.000" || $6 != 0) { bad = 1; print } END { exit bad }' ref_a.m8 \
    || fail "a self hit without the index is not identical"

# Modules that read the target sequences: align, rescorediagonal, alignbykmer
# and convertalis with the qaln/taln columns.
expect_status 0 "$QUELMO" prefilter db copy pref $K
modules() { # target tag
    expect_status 0 "$QUELMO" align db "$1" pref "al_$2" -a --threads 3
    expect_status 0 "$QUELMO" convertalis db "$1" "al_$2" "al_$2.m8" --format-output "$cols"
    for mode in 0 1 2; do
        expect_status 0 "$QUELMO" rescorediagonal db "$1" pref "rd${mode}_$2" --rescore-mode $mode -a --threads 3
        dump "rd${mode}_$2" > "rd${mode}_$2.txt"
    done
    expect_status 0 "$QUELMO" alignbykmer db "$1" pref "bk_$2" --threads 3
    expect_status 0 "$QUELMO" convertalis db "$1" "bk_$2" "bk_$2.m8" --format-output "$cols"
}
modules copy copy

# Each row: how the index is built. Both give the same index.
while read -r builder; do
    [ -n "$builder" ] || continue
    rm -rf db.idx db.idx.*
    case $builder in
        createindex) expect_status 0 "$QUELMO" createindex db tmp_build -k 5 --threads 3 ;;
        indexdb) expect_status 0 "$QUELMO" indexdb db db -k 5 --threads 3 ;;
    esac
    [ -f db.idx.dbtype ] || { fail "$builder wrote no db.idx"; continue; }

    for mode in 0 1 2 3; do
        tag=${builder}_lm$mode
        expect_status 0 "$QUELMO" search db db "a_$tag" "tmp_a_$tag" $K -a --db-load-mode $mode
        expect_contains out "Index version: "
        dump "a_$tag" > "a_$tag.txt"
        expect_same ref_a.txt "a_$tag.txt"
        expect_status 0 "$QUELMO" search db db "s_$tag" "tmp_s_$tag" $K --db-load-mode $mode
        dump "s_$tag" > "s_$tag.txt"
        expect_same ref_copy.txt "s_$tag.txt"
    done
    # The sequence columns read the target through the index.
    expect_status 0 "$QUELMO" convertalis db db.idx a_${builder}_lm0 "a_$builder.m8" --format-output "$cols"
    expect_same ref_a.m8 "a_$builder.m8"

    expect_status 0 "$QUELMO" search db db "x_$builder" "tmp_x_$builder" $K --exact-kmer-matching 1
    dump "x_$builder" > "x_$builder.txt"
    expect_same ref_copy_exact.txt "x_$builder.txt"
    # An index holds the exact k-mers of its targets (indexes are built in
    # target search mode 0), so a similar-k-mer target search over it finds
    # what the exact k-mer search finds.
    expect_status 0 "$QUELMO" search db db "t_$builder" "tmp_t_$builder" $K --target-search-mode 1
    dump "t_$builder" > "t_$builder.txt"
    expect_same ref_copy_exact.txt "t_$builder.txt"

    modules db.idx "$builder"
    expect_same al_copy.m8 "al_$builder.m8"
    expect_same bk_copy.m8 "bk_$builder.m8"
    for mode in 0 1 2; do
        expect_same "rd${mode}_copy.txt" "rd${mode}_$builder.txt"
    done
done <<'ROWS'
createindex
indexdb
ROWS

# easy-search finds the index next to the target database by itself.
expect_status 0 "$QUELMO" easy-search "$PROTEINS" db easy_idx.m8 tmp_easy1 $K
expect_contains out "Index version: "
QUELMO_IGNORE_INDEX=1 expect_status 0 "$QUELMO" easy-search "$PROTEINS" db easy_plain.m8 tmp_easy2 $K
expect_contains out "Ignoring precomputed index"
expect_same easy_plain.m8 easy_idx.m8
finish
