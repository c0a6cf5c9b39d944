# The prefilter's hit lines on 300 SCOPe 40% domains (three blocks of 100
# consecutive entries, so families have members), all against all, at the
# default and the high sensitivities, are pinned byte for byte: a speedup of
# the k-mer generation, the index lookups or the diagonal counting must not
# move a single candidate, score or line. The checksums were recorded from the
# prefilter before those speedups; a deliberate change of the results records
# new ones here and says why in its commit.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/fixtures.bash"

make_db "$QUELMO_FIXTURES/prefilter/scope300.fa" db
while read -r sum lines args; do
    rm -f res res.*
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" prefilter db db res $args
    dump_result res > res.txt
    got_lines=$(grep -vc '^== ' res.txt)
    got_sum=$(md5sum < res.txt | cut -d' ' -f1)
    [ "$got_lines" = "$lines" ] || fail "$args: $got_lines hit lines, expected $lines"
    [ "$got_sum" = "$sum" ] || fail "$args: output checksum $got_sum, expected $sum"
done <<'SUMS'
96356c11bb7530fbead51aa6888324f8 866 -s 5.7
679eb4ae1612a695ea5999706620a06a 2039 -s 7.5
6e7692ad1283f594cad1e4f63b1a2e92 14274 -s 7.5 -k 5
fb2c596e962a15656585be879b46e560 6583 -s 9
SUMS
finish
