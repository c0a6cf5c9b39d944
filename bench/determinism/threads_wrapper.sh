#!/bin/bash
# Stands in for the quelmo binary while the end-to-end tests run (see
# thread_audit.sh). Every call made inside a test's scratch directory is first
# replayed on three copies of that directory, with --threads 1, 7 and 7, and
# the copies are compared; then the real call runs as the test asked.
# Tests that start servers or keep state outside their scratch directory may
# not survive the replays (the audit lists them as TESTFAIL).
real=${AUDIT_REAL:?}
log=${AUDIT_LOG:?}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(pwd -P | grep -oE "^${AUDIT_SCRATCH:?}/quelmo-e2e\.[A-Za-z0-9]+")
if [ -z "$root" ] || [ "$#" -eq 0 ]; then exec "$real" "$@"; fi
rel=${PWD#"$root"}
stdin_copy=/dev/null
if [ ! -t 0 ]; then stdin_copy=$(mktemp "$AUDIT_SCRATCH/stdin.XXXXXX"); cat > "$stdin_copy"; fi
args=()
skip=0
for a in "$@"; do
    if [ "$skip" = 1 ]; then skip=0; continue; fi
    case "$a" in --threads) skip=1; continue ;; esac
    args+=("$a")
done
# Each replay runs in a copy that sits at the scratch directory's own path
# (the original waits aside), so absolute paths in arguments and in the test's
# helper scripts lead into the copy.
status=()
mv "$root" "$root.orig"
for tag in A1 A7 B7; do
    rm -rf "$root.$tag"; cp -a "$root.orig" "$root"
    n=${tag#?}
    # The thread option goes right after the module name: later arguments
    # may belong to a program the module runs (apply, --mpi-runner).
    (cd "$root$rel" && timeout 300 "$real" "${args[0]}" --threads "$n" "${args[@]:1}" < "$stdin_copy" \
        > "$root.$tag.stdout" 2> /dev/null)
    status+=("$?")
    mv "$root" "$root.$tag"
done
mv "$root.orig" "$root"
{
    flock 8
    if [ "${status[0]}" = 0 ] && [ "${status[1]}" = 0 ] && [ "${status[2]}" = 0 ]; then
        python3 "$here/compare_runs.py" "$root" "${AUDIT_TEST:-?}" "$*" >> "$log"
    elif [ "${status[0]}" != "${status[1]}" ] || [ "${status[1]}" != "${status[2]}" ]; then
        echo "STATUS ${AUDIT_TEST:-?} :: $* :: exit ${status[*]}" >> "$log"
    else
        echo "SKIP ${AUDIT_TEST:-?} :: $* :: exit ${status[*]}" >> "$log"
    fi
} 8> "$log.lock"
rm -rf "$root.A1" "$root.A7" "$root.B7" "$root".??.stdout
[ "$stdin_copy" = /dev/null ] || { exec < "$stdin_copy"; rm -f "$stdin_copy"; }
exec "$real" "$@"
