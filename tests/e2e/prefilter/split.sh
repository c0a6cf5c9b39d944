# Results do not depend on splits or threads: target splits, query splits and
# thread counts give the same lines as one unsplit run, and no temporary
# split databases are left behind.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/fixtures.bash"

make_db "$PROTEINS" db
expect_status 0 "$QUELMO" prefilter db db ref --threads 1
dump_result ref > ref.txt
for run in "--split 2 --split-mode 0 --threads 3" "--split 3 --split-mode 0 --threads 1" \
           "--split 2 --split-mode 1 --threads 2" "--threads 4"; do
    rm -f res res.*
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" prefilter db db res $run
    dump_result res > res.txt
    expect_same ref.txt res.txt
done
ls | grep -q '_tmp' && fail "temporary split files left: $(ls | grep _tmp)"
finish
