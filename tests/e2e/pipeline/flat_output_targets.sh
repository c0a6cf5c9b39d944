# Flat outputs (hit tables, TSV, reports, FASTA) are written through a
# symbolic link and to a FIFO or /dev/stdout, leaving the link (and the
# system's /dev/stdout) in place; a database output is never renamed over a
# link or a non-regular file: it is refused and what the name points to is
# left as it was.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
# The writer's scratch files for outputs written through go here.
export TMPDIR="$T/scratch"
mkdir "$TMPDIR"

expect_status 0 "$QUELMO" createdb "$PROTEINS" ex
expect_status 0 "$QUELMO" prefilter ex ex ex_pref -k 5
expect_status 0 "$QUELMO" align ex ex ex_pref aln -a
expect_status 0 "$QUELMO" cpdb ex ext
expect_status 0 "$QUELMO" cpdb ex_h ext_h
for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "ext_$f.dmp"; done
awk '{ print $1 "\t21" }' ext.index > ext_mapping
expect_status 0 "$QUELMO" lca ext aln res

# from_fifo NAME CMD...: runs CMD (its last argument is the FIFO NAME) with a
# reader of NAME collecting into NAME.got; the reader ends with the writer.
from_fifo() {
    fifo=$1; shift
    rm -f "$fifo" "$fifo.got"; mkfifo "$fifo"
    cat "$fifo" > "$fifo.got" &
    reader=$!
    expect_status 0 "$@"
    for _ in $(seq 1 600); do kill -0 "$reader" 2>/dev/null || break; sleep 0.05; done
    kill "$reader" 2>/dev/null
    wait "$reader" 2>/dev/null
    [ -p "$fifo" ] || fail "'$*' replaced the FIFO"
}

stdout_before=$(readlink /dev/stdout)
# name | command line without its output (the output comes last)
while IFS='|' read -r name cmd; do
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" $cmd "$name.plain" -v 1
    # A link to a file: the file gets the output, the link stays a link.
    : > "$name.real"; ln -sf "$name.real" "$name.link"
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" $cmd "$name.link" -v 1
    [ -L "$name.link" ] || fail "$name: the link was replaced by a file"
    expect_same "$name.real" "$name.plain"
    # A FIFO.
    # shellcheck disable=SC2086
    from_fifo "$name.fifo" "$QUELMO" $cmd "$name.fifo" -v 1
    expect_same "$name.fifo.got" "$name.plain"
    # /dev/stdout of a pipe, only once links are known to be written
    # through: a writer that replaces links would replace the system's.
    if [ -L "$name.link" ] && [ -L /dev/stdout ]; then
        # shellcheck disable=SC2086
        "$QUELMO" $cmd /dev/stdout -v 1 2> "$name.err" | cat > "$name.piped"
        status=${PIPESTATUS[0]}
        [ "$status" -eq 0 ] || { fail "$name to /dev/stdout exited $status"; cat "$name.err" >&2; }
        expect_same "$name.piped" "$name.plain"
    fi
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$name: scratch files were left behind: $(ls -A "$TMPDIR")"
done <<'CASES'
convertalis|convertalis ex ex aln
createtsv|createtsv ex ex aln
taxonomyreport|taxonomyreport ext res
result2stats|result2stats ex ex aln --stat linecount --tsv 1
CASES
[ "$(readlink /dev/stdout)" = "$stdout_before" ] || fail "/dev/stdout is no longer the link it was"

# A FIFO whose reader shares the writer's CPU sees end-of-file as soon as the
# writer closes it: a writer that opened its output twice would then wait for
# a reader for good. Each writer opens it once; both are bounded by timeout.
if command -v taskset >/dev/null 2>&1 && taskset -c 0 true 2>/dev/null; then
    # name | command line without its output | suffix of the output name
    while IFS='|' read -r name cmd suffix; do
        # shellcheck disable=SC2086
        "$QUELMO" $cmd "$name.whole$suffix" -v 1 >/dev/null 2>&1 || { fail "$name into a file failed"; continue; }
        for n in 1 2 3 4 5; do
            rm -f "pinned$suffix" pinned.got; mkfifo "pinned$suffix"
            timeout 60 taskset -c 0 cat "pinned$suffix" > pinned.got &
            reader=$!
            # shellcheck disable=SC2086
            timeout 60 taskset -c 0 "$QUELMO" $cmd "pinned$suffix" -v 1 > "$T/out" 2> "$T/err"
            rc=$?
            wait "$reader"
            read_rc=$?
            [ "$rc" -eq 0 ] && [ "$read_rc" -eq 0 ] ||
                fail "$name into a FIFO on one CPU, trial $n: exit $rc (reader $read_rc), $(tail -1 "$T/err")"
            cmp -s pinned.got "$name.whole$suffix" || fail "$name into a FIFO on one CPU, trial $n: the output is not whole"
        done
    done <<CASES
db2tar|db2tar ex|.tar
db2tar.gz|db2tar ex|.tar.gz
convert2fasta|convert2fasta ex|.fa
result2flat|result2flat ex ex aln|.fa
convertalis|convertalis ex ex aln|.m8
createtsv|createtsv ex ex aln|.tsv
taxonomyreport|taxonomyreport ext res|.txt
createbintaxonomy|createbintaxonomy ext_names.dmp ext_nodes.dmp ext_merged.dmp|.bin
CASES
    rm -f pinned.*
fi

# The easy workflows write their tables and FASTA files through links too.
: > hits.real; ln -s hits.real hits.link
expect_status 0 "$QUELMO" easy-search "$PROTEINS" "$PROTEINS" hits.link tmp -v 1
[ -L hits.link ] && [ -s hits.real ] || fail "easy-search replaced the link of its hit table"
if [ -L hits.link ] && [ -L /dev/stdout ]; then
    "$QUELMO" easy-search "$PROTEINS" "$PROTEINS" /dev/stdout tmp -v 1 2> hits.err | cat > hits.piped
    status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] || { fail "easy-search to /dev/stdout exited $status"; cat hits.err >&2; }
    expect_same hits.piped hits.real
fi
: > clu_rep_seq.real; ln -s clu_rep_seq.real clu_rep_seq.fasta
expect_status 0 "$QUELMO" easy-cluster "$PROTEINS" clu tmp -v 1
[ -L clu_rep_seq.fasta ] && [ -s clu_rep_seq.real ] || fail "easy-cluster replaced the link of its FASTA file"

# A database output over a link or a FIFO is refused; nothing it names
# changes (createdb, which cleans up after a failed run, included).
echo keep > victim
while read -r cmd; do
    for target in dblink dbfifo; do
        rm -f dblink dbfifo
        ln -s victim dblink
        mkfifo dbfifo
        # shellcheck disable=SC2086
        expect_status 1 "$QUELMO" $cmd "$target"
        expect_contains err "Output $target is a symbolic link or not a regular file"
        [ -L dblink ] && [ -p dbfifo ] && [ "$(cat victim)" = keep ] || fail "$cmd $target: changed what the output names"
    done
done <<CASES
align ex ex ex_pref
createdb $PROTEINS
prefilter ex ex -k 5
createsubdb ex ex
createsubdb --subdb-mode 1 ex ex
CASES
finish
