# A flat output named /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N
# goes through the process's own descriptor at its current offset: with the
# stream redirected to a regular file (new, or appended to with content) the
# file holds what was there, the log up to the output, the output exactly as
# a plain run writes it, and the rest of the log after it; no NUL bytes from a
# second, truncating open. Pipes keep working as before. A closed or full
# output fails the run.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
export TMPDIR="$T/scratch"
mkdir "$TMPDIR"

expect_status 0 "$QUELMO" createdb "$PROTEINS" ex
expect_status 0 "$QUELMO" prefilter ex ex pref -k 5
expect_status 0 "$QUELMO" align ex ex pref aln -a
expect_status 0 "$QUELMO" easy-search "$PROTEINS" "$PROTEINS" ref.easy tmp
expect_status 0 "$QUELMO" convertalis ex ex aln ref.convertalis
expect_status 0 "$QUELMO" createtsv ex ex aln ref.createtsv
expect_status 0 "$QUELMO" result2flat ex ex aln ref.result2flat
expect_status 0 "$QUELMO" convert2fasta ex ref.convert2fasta

# check CAPTURE REF PREFIX BEFORE AFTER: CAPTURE starts with PREFIX, holds REF
# once and whole, without NUL bytes; BEFORE (when set) is logged between
# PREFIX and REF, AFTER (when set) after REF.
check() {
    python3 - "$T/.why" "$@" <<'PY' || fail "$1: $(cat "$T/.why")"
import sys
report, cap, ref, prefix, before, after = sys.argv[1:7]
data = open(cap, 'rb').read()
want = open(ref, 'rb').read()
why = ''
if b'\0' in data:
    why = 'holds %d NUL bytes' % data.count(b'\0')
elif not data.startswith(prefix.encode()):
    why = 'lost what the file held before'
elif data.count(want) != 1:
    why = 'does not hold the output once and whole'
else:
    at = data.index(want)
    if before and before.encode() not in data[len(prefix):at]:
        why = "'%s' is not logged before the output" % before
    elif after and after.encode() not in data[at + len(want):]:
        why = "'%s' is not logged after the output" % after
open(report, 'w').write(why)
sys.exit(1 if why else 0)
PY
}

EARLIER=$'earlier content\n'
# name | stream written (1 or 2) | command line
row=0
while IFS='|' read -r name stream line; do
    read -r -a cmd <<<"$line"
    row=$((row + 1))
    for mode in new append; do
        cap="$name.$row.$mode"
        prefix=""
        if [ "$mode" = append ]; then prefix=$EARLIER; fi
        printf '%s' "$prefix" > "$cap"
        if [ "$stream" = 1 ]; then
            "$QUELMO" "${cmd[@]}" >> "$cap" 2> "$T/err"
        else
            "$QUELMO" "${cmd[@]}" 2>> "$cap" > "$T/out"
        fi
        status=$?
        [ "$status" -eq 0 ] || { fail "'$line' exited $status"; cat "$T/err" >&2; continue; }
        # The standard output carries the log: the command's own first line
        # (the workflow's, for easy-search) precedes the output and the run's
        # last line follows it.
        if [ "$stream" = 1 ]; then
            check "$cap" "ref.$name" "$prefix" "${cmd[0]} " "Time for processing"
        else
            check "$cap" "ref.$name" "$prefix" "" ""
        fi
    done
done <<CASES
easy|1|easy-search $PROTEINS $PROTEINS /dev/stdout tmp
easy|2|easy-search $PROTEINS $PROTEINS /dev/stderr tmp
convertalis|1|convertalis ex ex aln /dev/stdout
convertalis|2|convertalis ex ex aln /dev/stderr
convertalis|1|convertalis ex ex aln /dev/fd/1
convertalis|2|convertalis ex ex aln /proc/self/fd/2
createtsv|1|createtsv ex ex aln /dev/stdout
result2flat|1|result2flat ex ex aln /dev/stdout
convert2fasta|1|convert2fasta ex /dev/stdout
CASES

# Through a pipe the output and the log still arrive, in the same order.
"$QUELMO" convertalis ex ex aln /dev/stdout 2> "$T/err" | cat > piped
[ "${PIPESTATUS[0]}" -eq 0 ] || { fail "convertalis to a piped /dev/stdout failed"; cat "$T/err" >&2; }
check piped ref.convertalis "" "convertalis ex ex aln" "Time for processing"
# And through a FIFO as the standard output (its reader ends with the writer).
mkfifo fifo
cat fifo > from_fifo &
reader=$!
expect_status 0 sh -c '"$1" convertalis ex ex aln /dev/stdout > fifo' sh "$QUELMO"
wait "$reader"
check from_fifo ref.convertalis "" "convertalis ex ex aln" "Time for processing"

# A flat output that cannot be written is an error of the run, as for
# `cat f >&-`: a closed standard output (or error) and a full device end the
# run with status 1 and a message naming the output.
# writer | command line, OUT standing for the output
while IFS='|' read -r name line; do
    read -r -a cmd <<<"$line"
    "$QUELMO" "${cmd[@]/#OUT/\/dev\/stdout}" >&- 2> "$T/err"
    status=$?
    [ "$status" -eq 1 ] || fail "$name to a closed /dev/stdout exited $status"
    expect_contains "$T/err" "/dev/stdout"
    expect_contains "$T/err" "Bad file descriptor"
    expect_status 1 "$QUELMO" "${cmd[@]/#OUT/\/dev\/full}"
    expect_contains "$T/err" "/dev/full"
    expect_contains "$T/err" "No space left on device"
done <<CASES
convertalis|convertalis ex ex aln OUT
createtsv|createtsv ex ex aln OUT
result2flat|result2flat ex ex aln OUT
convert2fasta|convert2fasta ex OUT
db2tar|db2tar ex OUT
diffseqdbs|diffseqdbs ex ex removed OUT added
easy-search|easy-search $PROTEINS $PROTEINS OUT tmp.failed
CASES
# view prints to its standard output itself: closed or full, the same.
# redirection | the cause named
while IFS='|' read -r redirect cause; do
    sh -c "\"\$1\" view ex --id-list 0,1 $redirect" sh "$QUELMO" 2> "$T/err"
    status=$?
    [ "$status" -eq 1 ] || fail "view with '$redirect' exited $status"
    expect_contains "$T/err" "Cannot write to standard output: $cause"
done <<CASES
>&-|Bad file descriptor
> /dev/full|No space left on device
CASES
sh -c '"$1" convertalis ex ex aln /dev/stderr 2>&-' sh "$QUELMO" > "$T/out"
status=$?
[ "$status" -eq 1 ] || fail "convertalis to a closed /dev/stderr exited $status"
# A closed standard output is not given to the next file the run opens: the
# log of a run into a named table lands in no file of the run.
rm -rf tmp.named
"$QUELMO" easy-search "$PROTEINS" "$PROTEINS" named.m8 tmp.named >&- 2> "$T/err"
status=$?
[ "$status" -eq 0 ] || { fail "easy-search with a closed standard output exited $status"; cat "$T/err" >&2; }
expect_same named.m8 ref.easy
! grep -rqs "Time for processing" tmp.named || fail "the log was written into a file of the run: $(grep -rls "Time for processing" tmp.named)"
[ -z "$(ls -A "$TMPDIR")" ] || fail "scratch files were left behind: $(ls -A "$TMPDIR")"
finish
