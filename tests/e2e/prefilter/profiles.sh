# Profile searches: profile queries against sequences and sequences against
# a profile database (and its index) find each sequence's own profile first.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/fixtures.bash"

make_db "$PROTEINS" db
python3 "$HERE/make_profiles.py" "$HERE/../../../data/blosum62.out" db prof 4
first_hits() { dump_result "$1" | awk '/^== / { q = $2; getline; split($0, f, "\t"); print q, f[1] }'; }

expect_status 0 "$QUELMO" prefilter prof db res1 --threads 2
first_hits res1 | awk '$1 != $2 { bad = 1 } END { exit bad || NR != 4 }' || fail "profile query does not find its own sequence first"

expect_status 0 "$QUELMO" prefilter db prof res2 --threads 2
first_hits res2 | awk '$1 < 4 && $1 != $2 { bad = 1 } END { exit bad }' || fail "sequence does not find its own profile first"

# A profile index defaults to threshold 0; give it the search's threshold.
expect_status 0 "$QUELMO" indexdb prof prof -s 4 --k-score seq:2147483647,prof:109
expect_status 0 "$QUELMO" prefilter db prof.idx res3 --threads 2
dump_result res2 > direct.txt
dump_result res3 > viaidx.txt
expect_same direct.txt viaidx.txt
# Profiles are searched with the full alphabet whatever --alph-size says
# (a reduced one crashed the k-mer generator): the same hits either way.
dump_result res1 > prof_full.txt
expect_status 0 "$QUELMO" prefilter prof db res5 --threads 2 --alph-size 8
expect_contains "$T/out" "Profiles are searched with the full alphabet: --alph-size 8 is not used"
dump_result res5 > prof_reduced.txt
expect_same prof_full.txt prof_reduced.txt
expect_status 0 "$QUELMO" prefilter db prof res6 --threads 2 --alph-size 8
dump_result res6 > reduced.txt
expect_same direct.txt reduced.txt
# An index of sequences over a reduced alphabet has no k-mers a profile makes.
expect_status 0 "$QUELMO" indexdb db db -k 5 --alph-size 8
expect_status 1 "$QUELMO" prefilter prof db.idx res7
expect_contains "$T/err" "was created with --alph-size 8: profiles are searched with the full alphabet."
[ -e res7.dbtype ] && fail "the refused profile search wrote a result"
expect_status 1 "$QUELMO" prefilter prof prof.idx res4
expect_contains "$T/err" "Only the query OR the target database can be a profile database."
finish
