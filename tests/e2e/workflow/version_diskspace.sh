# version prints the version text; diskspaceavail prints the bytes an ordinary
# user may still write on the file system of a path's directory, and a path
# whose directory cannot be queried is an error, not a huge number.
. "$QUELMO_E2E_LIB"
expect_status 0 "$QUELMO" version
grep -qE '^[0-9]+\.[0-9]+' "$T/out" || fail "version printed '$(cat "$T/out")'"

mkdir -p sub/run
for arg in "sub/run" "" "plain"; do
    expect_status 0 "$QUELMO" diskspaceavail $arg
    got=$(cat "$T/out")
    case "$got" in '' | *[!0-9]*) fail "diskspaceavail '$arg' printed '$got'" ;; esac
done
# The same number that df reports as available (blocks of 1 KiB, rounded down).
expect_status 0 "$QUELMO" diskspaceavail sub/run
avail=$(df -P -k sub | awk 'NR == 2 { print $4 }')
got=$(( $(cat "$T/out") / 1024 ))
diff=$(( got > avail ? got - avail : avail - got ))
# Other processes write while the two numbers are read: allow 1 GiB of drift.
[ "$diff" -lt 1048576 ] || fail "diskspaceavail gave $got KiB, df says $avail KiB available"

expect_status 1 "$QUELMO" diskspaceavail missing/dir/file
expect_contains err "Could not read the free disk space of missing/dir"
finish
