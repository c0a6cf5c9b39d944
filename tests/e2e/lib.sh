# Shared helpers for the end-to-end tests. Each test script sources this file,
# gets a fresh scratch directory in $T and the binary in $QUELMO.
set -u
: "${QUELMO:?QUELMO must point at the quelmo binary}"
T=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-e2e.XXXXXX")
trap 'rm -rf "$T"' EXIT
cd "$T" || exit 1
FAILED=0

fail() { echo "FAIL: $*" >&2; FAILED=1; }

# expect_status N cmd...: run cmd, keep stdout/stderr in $T/out and $T/err.
expect_status() {
  want=$1; shift
  "$@" >"$T/out" 2>"$T/err"
  got=$?
  if [ "$got" -ne "$want" ]; then
    fail "'$*' exited $got, expected $want"; sed 's/^/  stderr: /' "$T/err" >&2
  fi
}

expect_contains() { # file text
  grep -qF -- "$2" "$1" || fail "$1 does not contain '$2'"
}

expect_same() { # file1 file2
  cmp -s "$1" "$2" || { fail "$1 and $2 differ"; diff "$1" "$2" | head -20 >&2; }
}

finish() { [ "$FAILED" -eq 0 ] && echo PASS; exit "$FAILED"; }
