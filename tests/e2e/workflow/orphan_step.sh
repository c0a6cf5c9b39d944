# A step of a killed run that outlives it, while the run directory is removed
# and a rerun makes it anew, must not write into the rerun's directory: the
# rerun would take that output for a finished step of its own. The step stops
# with a message, and the rerun computes every step itself. The steps are held
# on FIFOs that this test controls (through a stand-in for the binary), so the
# order of events is fixed, not timed.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/workflow.inc"

C="$T/ctl"
mkdir "$C"
export CTL="$C" REAL_QUELMO="$QUELMO"
# The stand-in holds the call MODULE OUTPUT named by a file hold_MODULE_NAME
# (NAME the last path component of the call's second argument) once: it says
# so on started_..., waits for a line on go_..., runs the call and reports
# its exit status on done_.... Every other call runs as it is; the scripts
# call the stand-in, since the binary exports the name it was started by.
cat > "$T/qhold" <<'HOLD'
#!/bin/bash
name="$1_$(basename -- "${3:-none}")"
if [ -e "$CTL/hold_$name" ]; then
    rm -f "$CTL/hold_$name"
    echo "$$" > "$CTL/pid_$name"
    echo started > "$CTL/started_$name"
    read -r go < "$CTL/go_$name"
    (exec -a "$0" "$REAL_QUELMO" "$@") &
    echo "$!" > "$CTL/child_$name"
    wait "$!"
    status=$?
    echo "$status" > "$CTL/done_$name"
    exit "$status"
fi
exec -a "$0" "$REAL_QUELMO" "$@"
HOLD
chmod +x "$T/qhold"
for s in createdb_query createdb_target; do mkfifo "$C/started_$s" "$C/go_$s" "$C/done_$s"; done

# Bounded waits on the FIFOs: a step that never comes fails the test instead
# of hanging it.
await() { timeout 300 cat "$C/$1" > "$C/$1.got" || fail "no report on $1"; }
release() { timeout 300 sh -c 'echo go > "$1"' sh "$C/go_$1" || fail "nobody waited on go_$1"; }
# A failed test may leave a held call behind: it ends with the test.
stop_holders() {
  for f in "$C"/pid_* "$C"/child_*; do
    [ -s "$f" ] && kill -KILL "$(cat "$f")" 2> /dev/null
  done
  true
}
trap 'stop_holders; rm -rf "$T"' EXIT

head -40 "$PROTEINS" > q.fa
cp "$PROTEINS" t.fa
expect_status 0 "$QUELMO" easy-search q.fa t.fa want.m8 want_tmp
[ -s want.m8 ] || fail "the reference run found no hit"
RUN=(easy-search q.fa t.fa res.m8 tmp --threads 2)

# The first run is held in the conversion of its target; its shell is
# killed and the run directory removed.
touch "$C/hold_createdb_target"
"$T/qhold" "${RUN[@]}" > first.out 2>&1 &
first=$!
await started_createdb_target
kill -KILL "$first"
wait "$first" 2> /dev/null
rm -rf tmp

# The rerun makes the run directory anew and is held in the conversion of
# its query; the orphaned conversion then runs, and the rerun goes on.
touch "$C/hold_createdb_query"
"$T/qhold" "${RUN[@]}" > rerun.out 2>&1 &
rerun=$!
await started_createdb_query
release createdb_target
await done_createdb_target
release createdb_query
await done_createdb_query
wait "$rerun"
status=$?
[ "$status" -eq 0 ] || { fail "the rerun exited $status"; tail -5 rerun.out >&2; }
[ "$(cat "$C/done_createdb_target.got")" = 1 ] \
  || fail "the orphaned step exited $(cat "$C/done_createdb_target.got") in a run directory made by another run"
grep -q "of this step was removed or made anew by another run since this run started; the step stops" first.out \
  || fail "the orphaned step did not say why it stopped: $(tail -3 first.out)"
grep -q '^createdb t\.fa .*/target ' rerun.out || fail "the rerun took the orphaned step's target for its own"
expect_same res.m8 want.m8

# A run that is not disturbed still runs every step and resumes as before.
rm -f res.m8
expect_status 0 "$QUELMO" easy-search q.fa t.fa res.m8 tmp --threads 2
expect_same res.m8 want.m8

# The run variables reaching a command from a shell make no process a step:
# a workflow runs with a directory and token of its own, a module is refused
# with a message that names both variables, and writes nothing.
# command | QUELMO_RUN_DIR | QUELMO_RUN_TOKEN | status
stale_token=0123456789abcdef0123456789abcdef
while IFS='|' read -r line dir token want; do
    read -r -a cmd <<<"$line"
    rm -rf shell_tmp shell.m8 shelldb shelldb.*
    expect_status "$want" env QUELMO_RUN_DIR="$dir" QUELMO_RUN_TOKEN="$token" "$QUELMO" "${cmd[@]}"
    if [ "$want" = 0 ]; then
        expect_same shell.m8 want.m8
    else
        expect_contains "$T/err" "Unset QUELMO_RUN_DIR and QUELMO_RUN_TOKEN to run a module by hand"
        [ -z "$(ls -d shelldb* 2> /dev/null)" ] || fail "'$line' wrote $(ls -d shelldb*)"
    fi
done <<CASES
easy-search q.fa t.fa shell.m8 shell_tmp|/x|abc|0
easy-search q.fa t.fa shell.m8 shell_tmp|$T/tmp/latest|$stale_token|0
createdb q.fa shelldb|/x|abc|1
createdb q.fa shelldb|$T/tmp/latest|$stale_token|1
CASES
finish
