# A named pipe gives its data to the first reader only: createdb must check
# that it exists without opening it and then read it once (also when link
# mode is asked for, which needs a regular file and falls back to copying).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
FASTA="$QUELMO_FIXTURES/pipeline/scope_pipeline.fa"

expect_status 0 "$QUELMO" createdb "$FASTA" ref0
# Link mode turns shuffling off before it falls back to copying.
expect_status 0 "$QUELMO" createdb "$FASTA" ref1 --shuffle 0
for mode in 0 1; do
    mkfifo "pipe$mode"
    # The writer blocks until createdb opens the pipe; it ends with it.
    cat "$FASTA" > "pipe$mode" &
    writer=$!
    expect_status 0 timeout 120 "$QUELMO" createdb "pipe$mode" "db$mode" --createdb-mode "$mode"
    kill "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    cmp -s "ref$mode" "db$mode" || fail "createdb of a named pipe (mode $mode) differs from createdb of the file"
    cmp -s "ref${mode}_h" "db${mode}_h" || fail "headers of a named pipe (mode $mode) differ"
done
finish
