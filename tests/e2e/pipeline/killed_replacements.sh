# A writer killed at each file operation of the step that puts its finished
# output in place (SIGKILL just before operation N, counted by a preloaded
# shim from the creation of the output's replacement mark on; no timing)
# leaves the older output whole, or the new one whole, or a database that
# every reader refuses with the half-replaced message, which a rerun of the
# same command then finishes. One row per kind of writer: createdb in both
# modes (a link-mode database rebuilt from its own input included), a result
# in one file and in split files, cpdb, mvdb, concatdbs, createindex.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"

if sanitized_build; then
    echo "SKIP: a preloaded library can not come before the sanitizer runtime"
    finish
fi
[ -f "${QUELMO_KILLSHIM:-}" ] || { fail "QUELMO_KILLSHIM does not name the shim"; finish; }

# Small inputs, single-line records, so that --createdb-mode 1 stays in link mode.
single_line() { awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$1"; }
single_line "$PROTEINS" | head -40 > seqs.fa
single_line "$DNA" | head -20 > dna.fa
expect_status 0 "$QUELMO" createdb seqs.fa ex
expect_status 0 "$QUELMO" prefilter ex ex pref -k 5 --alph-size 8 --threads 2
expect_status 0 "$QUELMO" align ex ex pref aln --threads 1
HALF='is only partly replaced'

# The output's own files (not the lock or what is staged beside it), with
# their contents; a link is shown with its target.
# Split data files are shown by name only and their database by its entries:
# which thread wrote which entry differs from run to run.
state() {
    (cd o && find . -maxdepth 1 \( -type f -o -type l \) ! -name '*.lock' ! -name '*.unfinished*' | LC_ALL=C sort |
        while read -r f; do
            if [ -L "$f" ]; then
                echo "$f -> $(readlink "$f")"
            elif [[ ${f##*.} =~ ^[0-9]+$ ]] && [ -e "${f%.*}.0" ] && [ -e "${f%.*}.index" ]; then
                echo "$f split data"
            elif [[ $f == *.index ]] && [ -e "${f%.index}.0" ]; then
                echo "$f entries $(dump "${f%.index}" 2>&1 | md5sum)"
            else
                echo "$f $(md5sum < "$f")"
            fi
        done)
}
marked() { [ -n "$(find o -name '*.unfinished.replacing')" ]; }
shimmed() { env LD_PRELOAD="$QUELMO_KILLSHIM" KILLSHIM_MARK="$mark" "$@"; }

# older output | writer (run in o/ of the scratch directory) | output | readers, ";"-separated
while IFS='|' read -r make write out readers; do
    rm -rf o o.older; mkdir o
    (cd o && eval "$make") >/dev/null 2>&1 || { fail "could not make the older output: $make"; continue; }
    cp -a o o.older
    state > .older
    mark="$(basename "$out").unfinished.replacing"
    # shellcheck disable=SC2086
    (cd o && shimmed KILLSHIM_LOG="$T/.ops" $QUELMO $write) >/dev/null 2>&1 || { fail "'$write' failed"; continue; }
    state > .newer
    cmp -s .older .newer && fail "'$write' made the same output as '$make': the row shows nothing"
    ops=$(wc -l < .ops); rm -f .ops
    [ "$ops" -ge 4 ] || { fail "'$write': only $ops operations counted in its replace step"; continue; }
    for n in $(seq 1 "$ops"); do
        rm -rf o; cp -a o.older o
        # shellcheck disable=SC2086
        (cd o && shimmed KILLSHIM_AT="$n" $QUELMO $write) >/dev/null 2>&1
        rc=$?
        # A workflow reports the death of its step (exit 1).
        [ "$rc" -ne 0 ] || { fail "'$write' was not stopped at operation $n"; continue; }
        state > .now
        if ! marked; then
            cmp -s .now .older || cmp -s .now .newer ||
                fail "'$write' stopped at operation $n left neither output and no mark: $(diff .older .now | head -5)"
            continue
        fi
        IFS=';' read -ra list <<< "$readers"
        for reader in "${list[@]}"; do
            # shellcheck disable=SC2086
            (cd o && $QUELMO $reader) > "$T/out" 2> "$T/err"
            rc=$?
            [ "$rc" -eq 1 ] && grep -qF "$HALF" "$T/err" ||
                fail "'$reader' after '$write' stopped at operation $n: exit $rc, $(grep -av '^ ' "$T/err" | tail -1)"
        done
        # shellcheck disable=SC2086
        (cd o && $QUELMO $write) > "$T/out" 2> "$T/err" ||
            fail "rerun of '$write' stopped at operation $n failed: $(grep -av '^ ' "$T/err" | tail -1)"
        state > .now
        cmp -s .now .newer || fail "rerun of '$write' stopped at operation $n did not finish: $(diff .newer .now | head -5)"
        ! marked || fail "rerun of '$write' stopped at operation $n left the mark"
    done
done <<CASES
$QUELMO createdb ../seqs.fa c|createdb ../dna.fa c --threads 1|c|convert2fasta c c.fa;cpdb c copy;createtsv c c c c.tsv;lndb c link
$QUELMO createdb ../seqs.fa c --createdb-mode 1|createdb ../seqs.fa c --createdb-mode 1 --write-lookup 0 --threads 1|c|convert2fasta c c.fa;mvdb c moved;createdb c again
$QUELMO createdb ../dna.fa c|createdb ../seqs.fa c --createdb-mode 1 --threads 1|c|convert2fasta c c.fa;cpdb c copy
$QUELMO cpdb ../pref r|filterresult ../ex ../ex ../aln r --threads 1|r|createtsv ../ex ../ex r r.tsv;cpdb r copy;filterresult ../ex ../ex r copy
$QUELMO prefilter ../ex ../ex p -k 5 --alph-size 8 --threads 3|prefilter ../ex ../ex p -k 6 --alph-size 8 --threads 2|p|createtsv ../ex ../ex p p.tsv;align ../ex ../ex p a
$QUELMO cpdb ../aln r|cpdb ../pref r|r|createtsv ../ex ../ex r r.tsv;compress r copy
$QUELMO cpdb ../aln r && $QUELMO cpdb ../pref src|mvdb src r|r|createtsv ../ex ../ex r r.tsv;cpdb r copy
$QUELMO concatdbs ../aln ../aln r --threads 1|concatdbs ../pref ../aln r --threads 1|r|createtsv ../ex ../ex r r.tsv;unpackdb r ud
$QUELMO createdb ../seqs.fa db && $QUELMO createindex db tmp -k 5 --alph-size 8 --threads 1|createindex db tmp -k 6 --alph-size 8 --threads 1|db.idx|cpdb db.idx copy
CASES

# A reader beside a writer: the index is replaced (by the shim, just before
# the reader opens it) after the reader has taken the data. The reader must
# not take that mix; before the replacement, or after it, it reads one whole.
rm -rf o; mkdir o
(cd o && "$QUELMO" cpdb ../pref r && "$QUELMO" cpdb ../aln new) >/dev/null 2>&1 || fail "could not make r and new"
(cd o && env LD_PRELOAD="$QUELMO_KILLSHIM" KILLSHIM_SWAP="r.index new.index r.index" \
    "$QUELMO" createtsv ../ex ../ex r r.tsv) > "$T/out" 2> "$T/err"
rc=$?
[ "$rc" -eq 1 ] || fail "createtsv of a database replaced while it opened it exited $rc"
expect_contains "$T/err" "Database r was replaced by another process while it was opened; run the step again"
[ -e o/r.tsv ] && fail "createtsv wrote a table from the mix"
finish
