# Every embedded workflow script is POSIX sh: it parses under dash, starts
# with the stop-at-first-failure line and never evaluates text as code.
. "$QUELMO_E2E_LIB"
SCRIPTS=$(cd "$(dirname "$QUELMO_E2E_LIB")/../../workflow" && pwd)
command -v dash >/dev/null || { echo "dash is missing"; exit 1; }
count=0
for s in "$SCRIPTS"/*.sh; do
    count=$((count + 1))
    dash -n "$s" 2>"$T/err" || fail "$(basename "$s") does not parse under dash: $(cat "$T/err")"
    [ "$(head -n 1 "$s")" = "#!/bin/sh -e" ] || fail "$(basename "$s") does not start with #!/bin/sh -e"
    if grep -vE '^[[:space:]]*#' "$s" | grep -nE '(^|[^A-Za-z_])eval([^A-Za-z_]|$)' > "$T/eval"; then
        fail "$(basename "$s") uses eval: $(cat "$T/eval")"
    fi
done
[ "$count" -gt 0 ] || fail "no workflow scripts found in $SCRIPTS"
finish
