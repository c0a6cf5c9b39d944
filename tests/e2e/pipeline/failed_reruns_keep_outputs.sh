# A rerun into the name of a finished output that fails late (a corrupt last
# entry, a NUL in the last record, a full disk) leaves every file of the older
# output byte-identical and nothing new beside it, for every kind of module
# that writes a database: createdb in both modes, result writers, profile
# writers, index builds, copies. Each row makes its older output in a fresh
# o/, reruns into its name (which must exit 1 with its message) and compares
# the checksums of everything in o/ before and after.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"

# Single-line records, so that --createdb-mode 1 stays in link mode.
single_line() { awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$1"; }
single_line "$PROTEINS" > seqs.fa
single_line "$DNA" > dna.fa
{ cat seqs.fa; printf '>last\nAC\0DE\n'; } > nul.fa
expect_status 0 "$QUELMO" createdb seqs.fa ex
expect_status 0 "$QUELMO" prefilter ex ex pref -k 5
expect_status 0 "$QUELMO" align ex ex pref aln
# Another valid result (different entries), and one whose last entry is junk.
expect_status 0 "$QUELMO" swapresults ex ex aln swp
dbtool spoil aln bad "not a result line"
# A source list naming one input more than the lookup: concatdbs finds out
# after the data is written, when it joins the companions.
expect_status 0 "$QUELMO" cpdb ex mis
printf '1\tother.fa\n' >> mis.source
IDX="-k 5 --alph-size 8"
CORRUPT='Corrupt result entry 247 in database bad'
# A full disk names the file, the output it belongs to and the cause.
FULL='Cannot close data file o/r.unfinished.0 of output o/r: File too large'
FULLIDX='Cannot close data file o/db.idx.unfinished.0 of output o/db.idx: File too large'

# A full disk for one run: writes beyond LIMIT KiB fail with EFBIG.
limited() {
    limit=$1; shift
    (trap '' XFSZ; ulimit -f "$limit" && exec "$@")
}
if limited 1 head -c 4096 /dev/zero > "$T/.probe" 2>/dev/null; then
    can_fill=0
    echo "SKIP: no file size limit here, the full-disk rows do not run"
else
    can_fill=1
fi
rm -f "$T/.probe"

state() { (cd o && find . \( -type f -o -type l \) | LC_ALL=C sort | xargs -r md5sum); }

# older output made by | rerun that fails | message | file size limit (KiB) of
# the rerun (one thread: where the limit is met does not depend on the
# machine; createdb without a lookup, which it would assemble on a thread of
# its own beside the failing close)
while IFS='|' read -r make rerun msg limit; do
    [ -z "$limit" ] || [ "$can_fill" = 1 ] || continue
    rm -rf o tmp; mkdir o
    # shellcheck disable=SC2086
    eval "$make" >/dev/null 2>&1 || fail "could not make the older output: $make"
    state > "$T/.before"
    [ -s "$T/.before" ] || fail "'$make' made nothing"
    # shellcheck disable=SC2086
    if [ -n "$limit" ]; then
        expect_status 1 limited "$limit" $QUELMO $rerun
    else
        expect_status 1 $QUELMO $rerun
    fi
    grep -qF -- "$msg" "$T/err" || fail "'$rerun' did not say '$msg': $(grep -av '^ ' "$T/err" | tail -1)"
    state > "$T/.after"
    cmp -s "$T/.before" "$T/.after" || {
        fail "'$rerun' changed the older output:"
        diff "$T/.before" "$T/.after" | sed 's/^/  /' >&2
    }
done <<CASES
$QUELMO createdb seqs.fa o/c|createdb nul.fa o/c|holds a NUL byte|
$QUELMO createdb seqs.fa o/c|createdb nul.fa o/c --createdb-mode 1|holds a NUL byte|
$QUELMO createdb seqs.fa o/c|createdb dna.fa o/c --write-lookup 0|copy error nr: 27|16
$QUELMO createdb dna.fa o/c|createdb seqs.fa o/c --createdb-mode 1 --write-lookup 0|Cannot close index file o/c.unfinished_h.unfinished.index.0 of output o/c_h: File too large|1
$QUELMO filterresult ex ex aln o/r|filterresult ex ex bad o/r|$CORRUPT|
$QUELMO filterresult ex ex aln o/r|filterresult ex ex swp o/r --threads 1|$FULL|1
$QUELMO convertalis ex ex aln o/r --db-output 1|convertalis ex ex bad o/r --db-output 1|$CORRUPT|
$QUELMO swapresults ex ex aln o/r|swapresults ex ex bad o/r|$CORRUPT|
$QUELMO sortresult aln o/r|sortresult bad o/r|$CORRUPT|
$QUELMO sortresult aln o/r|sortresult swp o/r --threads 1|$FULL|1
$QUELMO result2profile ex ex aln o/r|result2profile ex ex bad o/r|$CORRUPT|
$QUELMO result2profile ex ex aln o/r|result2profile ex ex swp o/r --threads 1|$FULL|100
$QUELMO createdb seqs.fa o/db && $QUELMO indexdb o/db o/db $IDX|indexdb o/db o/db -k 6 --alph-size 8 --threads 1|$FULLIDX|50
$QUELMO createdb seqs.fa o/db && $QUELMO createindex o/db tmp $IDX|createindex o/db tmp -k 6 --alph-size 8 --threads 1|$FULLIDX|50
$QUELMO cpdb aln o/r|cpdb swp o/r|Error writing file|4
$QUELMO concatdbs aln aln o/r|concatdbs swp swp o/r --threads 1|of output o/r: File too large|8
$QUELMO concatdbs ex ex o/c|concatdbs mis ex o/c|The maxSetId in mis.lookup is 0 and in mis.source is 1|
CASES
finish
