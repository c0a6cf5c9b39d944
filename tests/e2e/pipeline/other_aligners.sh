# The aligners besides align, fed by the same prefilter result: rescorediagonal
# (all five rescore modes), alignbykmer and alignall. Each writes its output
# type, keeps every target within the prefilter's candidates, writes alignment
# lines whose positions, backtraces and identities agree with the residues, and
# gives the same entries on one thread as on many.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db
expect_status 0 "$QUELMO" prefilter db db pref

for mode in 0 1; do
    expect_status 0 "$QUELMO" rescorediagonal db db pref rd$mode --rescore-mode $mode --threads 1
    check_db rd$mode 7
    expect_status 0 "$QUELMO" rescorediagonal db db pref rd${mode}m --rescore-mode $mode --threads 8
    same_db rd$mode rd${mode}m
done
for mode in 2 3 4; do
    expect_status 0 "$QUELMO" rescorediagonal db db pref rd$mode --rescore-mode $mode -a --threads 1
    check_db rd$mode 5
    check_alns rd$mode db db pref --any-order
    expect_status 0 "$QUELMO" rescorediagonal db db pref rd${mode}m --rescore-mode $mode -a --threads 8
    same_db rd$mode rd${mode}m
done
expect_status 0 "$QUELMO" rescorediagonal db db pref rds --rescore-mode 2 -a --sort-results 1
check_alns rds db db pref

expect_status 0 "$QUELMO" alignbykmer db db pref abk --threads 1
check_db abk 5
check_alns abk db db pref --any-order
expect_status 0 "$QUELMO" alignbykmer db db pref abkm --threads 8
same_db abk abkm

# alignall: one line per member pair of each result entry, prefixed by the
# query member's key (generic type)
expect_status 0 "$QUELMO" alignall db pref all --threads 1
check_db all 12
expect_status 0 "$QUELMO" alignall db pref allm --threads 8
same_db all allm
dump all | awk -F'\t' '!/^== / && NF != 11' | head -3 > badcols
[ -s badcols ] && fail "alignall lines are not key + 10 columns: $(cat badcols)"
finish
