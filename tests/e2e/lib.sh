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

# Whether $QUELMO carries a sanitizer runtime (the build says so, or the
# binary links one), for tests that can not run under one.
sanitized_build() {
  [ "${QUELMO_SANITIZED:-0}" = 1 ] || ldd "$QUELMO" 2>/dev/null | grep -q -e libasan -e libtsan
}

# serve_dir DIR: serves DIR over HTTP on a free loopback port (at most 300 s)
# and sets $port and $server; stop_server ends it.
serve_dir() {
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  timeout 300 python3 -m http.server --bind 127.0.0.1 --directory "$1" "$port" > "$T/server.log" 2>&1 &
  server=$!
  for _ in $(seq 1 300); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "HTTP server on port $port did not start"
}
stop_server() { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
