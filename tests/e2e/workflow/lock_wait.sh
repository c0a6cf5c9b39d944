# A rerun started while the steps of a killed run still hold the run
# directory's lock waits a few seconds for them, says so, and then runs; a
# lock that is never released is refused after that wait (runner.sh).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/workflow.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db -v 1
expect_status 0 "$QUELMO" search db db res tmp --remove-tmp-files 0
dir=$(run_dir tmp)
rm -f res res.*

# The "killed run": a holder of the lock that lets go when told to.
flock "$dir/.lock" sh -c 'touch "$1/held"; while [ ! -e "$1/release" ]; do sleep 0.05; done' sh "$T" &
holder=$!
for _ in $(seq 1 600); do [ -e held ] && break; sleep 0.05; done
[ -e held ] || fail "the lock holder did not start"

"$QUELMO" search db db res tmp --remove-tmp-files 0 > rerun.out 2> rerun.err &
rerun=$!
# Released once the rerun says that it waits: no timing is assumed.
for _ in $(seq 1 600); do grep -q "waiting up to" rerun.out rerun.err && break; sleep 0.05; done
touch release
wait "$holder"
wait "$rerun"
status=$?
[ "$status" -eq 0 ] || { fail "the rerun exited $status"; sed 's/^/  /' rerun.err >&2; }
grep -q "is in use by another run; waiting up to 5 s" rerun.out rerun.err || fail "the rerun did not say that it waits"
[ -e res.dbtype ] || fail "the rerun wrote no result"
finish
