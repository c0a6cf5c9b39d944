#!/bin/bash
# Thread-count audit: runs end-to-end tests with every quelmo call replayed at
# --threads 1, 7 and 7 and compared (threads_wrapper.sh, compare_runs.py).
# usage: bench/determinism/thread_audit.sh BUILD_DIR SCRATCH [test.sh ...]
# (default: every tests/e2e/*/*.sh). The report is SCRATCH/report.txt: one
# SAME/DIFF/SKIP/STATUS line per call, the differing files under each DIFF.
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd); scratch=$2; shift 2
mkdir -p "$scratch"; scratch=$(cd "$scratch" && pwd -P)
tests=("$@"); [ ${#tests[@]} -gt 0 ] || tests=("$src"/tests/e2e/*/*.sh)
export AUDIT_REAL=$build/bin/quelmo AUDIT_LOG=$scratch/report.txt AUDIT_SCRATCH=$scratch
export QUELMO=$here/threads_wrapper.sh QUELMO_FIXTURES=$src/tests/fixtures
export QUELMO_E2E_LIB=$src/tests/e2e/lib.sh TTY=0 TMPDIR=$scratch QUELMO_BUILD_CUDA=0
: > "$AUDIT_LOG"
printf '%s\n' "${tests[@]}" | xargs -P "${AUDIT_JOBS:-4}" -I{} bash -c \
    'AUDIT_TEST=$(basename "$(dirname {})")/$(basename {} .sh) bash {} < /dev/null > /dev/null 2>&1 ||
     echo "TESTFAIL $(basename "$(dirname {})")/$(basename {} .sh)" >> "$AUDIT_LOG"'
grep -c '^SAME' "$AUDIT_LOG"; grep '^DIFF' "$AUDIT_LOG" | cut -d' ' -f2 | sort | uniq -c
