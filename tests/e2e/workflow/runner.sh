# The run directory of a workflow command: named by the hash of inputs and
# options with a `latest` link, private to its owner, locked while a run uses
# it; --force-reuse only takes over a directory made for the linked hash; a
# hash record that is no regular file is refused at once; thread binding and
# a bad nesting depth are refused before anything is made.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/workflow.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db -v 1

OMP_PROC_BIND=true expect_status 1 "$QUELMO" search db db res tmp
expect_contains err "Calling program has OMP_PROC_BIND set in its environment. Please unset OMP_PROC_BIND."
[ ! -e tmp ] || fail "a refused run created its temporary directory"
QUELMO_CALL_DEPTH=abc expect_status 1 "$QUELMO" search db db res tmp
expect_contains err "Invalid non-numeric value for environment variable QUELMO_CALL_DEPTH!"

OMP_PROC_BIND=false expect_status 0 "$QUELMO" search db db res tmp
first=$(run_dir tmp)
[ -d "$first" ] || fail "tmp/latest does not name a directory"
[ "$(stat -c %a "$first")" = 700 ] || fail "run directory mode is $(stat -c %a "$first"), not 700"
[ -x "$first/blastp.sh" ] || fail "the script was not written into the run directory"

# A finished run is refused by the script's output check.
expect_status 1 "$QUELMO" search db db res tmp
expect_contains out "res.dbtype exists already!"
[ "$(run_dir tmp)" = "$first" ] || fail "the same command line got another run directory"

# Other options: another directory, and latest follows it.
expect_status 0 "$QUELMO" search db db res2 tmp -e 0.1
second=$(run_dir tmp)
[ "$second" != "$first" ] || fail "other options reused the run directory"
# A changed input: another directory.
touch -d '2001-01-01 00:00' db
expect_status 0 "$QUELMO" search db db res3 tmp -e 0.1 --remove-tmp-files 0
[ "$(run_dir tmp)" != "$second" ] || fail "a changed input reused the run directory"
third=$(run_dir tmp)

# --force-reuse takes the linked directory although the options differ...
expect_status 0 "$QUELMO" search db db res4 tmp -e 0.5 --force-reuse
[ "$(run_dir tmp)" = "$third" ] || fail "--force-reuse did not reuse tmp/latest"
# ...needs the link...
mkdir empty
expect_status 1 "$QUELMO" search db db res5 empty --force-reuse
expect_contains err "Could not get path of empty/latest"
# ...and refuses a directory whose recorded hash differs.
echo 42 > "$third/.hash"
expect_status 1 "$QUELMO" search db db res5 tmp --force-reuse
expect_contains err "was not made for this run"
[ ! -e res5.dbtype ] || fail "a refused run wrote its result"
echo -n "$(basename "$third")" > "$third/.hash"

# A directory in use is refused while the lock is held.
expect_status 1 flock "$third/.lock" "$QUELMO" search db db res6 tmp --force-reuse
expect_contains err "is in use by another run"
expect_status 0 "$QUELMO" search db db res6 tmp --force-reuse

# A run stopped (or out of room) before its hash record was whole leaves at
# most an empty record (as earlier versions did on a full disk), the staged
# record and the lock file: the directory is taken and the record written
# whole. Beside a file of a run it is refused.
expect_status 0 "$QUELMO" search db db res7 tmp7
seventh=$(run_dir tmp7)
rm -f res7 res7.*
while IFS='|' read -r left rc; do
    rm -rf "$seventh" res7 res7.*
    mkdir -m 700 "$seventh"
    for f in $left; do : > "$seventh/$f"; done
    expect_status "$rc" "$QUELMO" search db db res7 tmp7
    if [ "$rc" = 0 ]; then
        [ "$(cat "$seventh/.hash")" = "$(basename "$seventh")" ] || fail "left '$left': the record is not the hash"
        [ ! -e "$seventh/.hash.new" ] || fail "left '$left': the staged record stayed"
    else
        expect_contains err "was not made for this run (its recorded hash is missing)"
    fi
done <<'CASES'
.hash|0
.hash.new|0
.lock|0
.hash .hash.new .lock|0
.hash pref_0|1
.hash.new blastp.sh|1
CASES

# A record that is no regular file is refused at once, with its name: a
# FIFO (whose reader would wait forever for a writer; the bound only ends
# such a wait), a link (even to the right hash) and a directory. The run
# directory then takes a regular record again.
expect_status 0 "$QUELMO" search db db res9 tmp9
ninth=$(run_dir tmp9)
rm -f res9 res9.*
echo -n "$(basename "$ninth")" > hash9
for kind in fifo link directory; do
    rm -rf "${ninth:?}/.hash"
    case $kind in
    fifo) mkfifo "$ninth/.hash" ;;
    link) ln -s "$T/hash9" "$ninth/.hash" ;;
    directory) mkdir "$ninth/.hash" ;;
    esac
    expect_status 1 timeout 120 "$QUELMO" search db db res9 tmp9
    expect_contains err "The hash record $ninth/.hash of the run directory is not a regular file"
    [ ! -e res9.dbtype ] || fail "a run with a $kind as its hash record wrote its result"
done
rm -rf "${ninth:?}/.hash"
cp hash9 "$ninth/.hash"
expect_status 0 "$QUELMO" search db db res9 tmp9
same_db res9 res

# Out of room for the record (no byte may be written): the directory made
# for it goes again, and a run with room finishes.
(trap '' XFSZ; ulimit -f 0; exec "$QUELMO" search db db res8 tmp8) 2>&1 | cat > full.log
[ "${PIPESTATUS[0]}" = 1 ] || fail "the search without room for its hash record did not fail"
grep -q "Error writing file tmp8/[0-9]*/.hash: File too large" full.log || fail "no cause for the failed record: $(tail -1 full.log)"
[ -z "$(find tmp8 -mindepth 1 ! -name latest)" ] || fail "the failed record left $(find tmp8 -mindepth 1 ! -name latest)"
expect_status 0 "$QUELMO" search db db res8 tmp8
same_db res8 res
finish
