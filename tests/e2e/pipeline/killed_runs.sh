# Runs killed at any file operation of the whole run (SIGKILL just before
# operation N, counted over the run and the steps it starts by a preloaded
# shim; no timing): a cross-file-system mvdb, search with --split 3 and
# easy-search. After each kill the older or the newer output is whole, or it
# is marked and refused; a rerun of the same command finishes with the newer
# output whole and no mark left. Then commands over databases that a killed
# run left marked: lndb, aliasdb, mvdb, filterresult, concatdbs and rmdb
# leave no mark of what they replaced or removed.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/kill.inc"

require_killshim

awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$PROTEINS" | head -40 > seqs.fa
expect_status 0 "$QUELMO" createdb seqs.fa ex
expect_status 0 "$QUELMO" prefilter ex ex pref -k 5 --alph-size 8 --threads 2

awk '/^>/ { n++ } n <= 6' seqs.fa > q6.fa
awk '/^>/ { n++ } n <= 12' seqs.fa > t12.fa
awk '/^>/ { n++ } n > 14' seqs.fa > other.fa
expect_status 0 "$QUELMO" createdb q6.fa q6
expect_status 0 "$QUELMO" createdb t12.fa t12
FAST="-k 5 --alph-size 8 --threads 1"

# search with --split 3 (a prefilter in splits, merged and rewritten in key
# order): no older output (search refuses one that is finished).
SEARCH="$QUELMO search $T/q6 $T/t12 res tmp --split 3 $FAST"
mkdir w0
# shellcheck disable=SC2086
ops_of "$T/w0" $SEARCH
entries_of w0/res "$T/.search.newer"
search_trial() {
    w="$T/s$1"; mkdir "$w"
    # shellcheck disable=SC2086
    killed_at "$1" "$w" $SEARCH
    if [ -e "$w/res.unfinished.replacing" ]; then
        refused "$w" "$QUELMO" createtsv "$T/q6" "$T/t12" res res.tsv
    elif [ -e "$w/res.dbtype" ] || [ -e "$w/res.index" ] || [ -e "$w/res" ] || [ -e "$w/res.0" ]; then
        same_entries "$w/res" "$T/.search.newer" || fail "search stopped at operation $1 left a result that is not the whole newer one"
    fi
    newer=$([ -e "$w/res.dbtype" ] && [ ! -e "$w/res.unfinished.replacing" ] && echo 1)
    # shellcheck disable=SC2086
    (cd "$w" && $SEARCH) > "$w.out" 2>&1
    rc=$?
    # A finished output is refused, as always; anything else is finished.
    [ "$rc" -eq 0 ] || { [ -n "$newer" ] && grep -qF "res.dbtype exists already!" "$w.out"; } ||
        fail "rerun of search stopped at operation $1: exit $rc, $(grep -a 'rror\|exists' "$w.out" | tail -1)"
    same_entries "$w/res" "$T/.search.newer" || fail "rerun of search stopped at operation $1 did not finish res"
    no_marks "$w"
}
# shellcheck disable=SC2046
trials search_trial $(kill_points w0.ops)

# easy-search over an older table of another query set.
EASY="$QUELMO easy-search $T/q6.fa $T/t12.fa res.m8 tmp $FAST"
mkdir e0
# shellcheck disable=SC2086
(cd e0 && "$QUELMO" easy-search "$T/other.fa" "$T/t12.fa" res.m8 tmp $FAST) >/dev/null 2>&1 || fail "easy-search of other.fa failed"
cp e0/res.m8 "$T/.easy.older"
# The reference run starts as every trial does: the older table alone.
mkdir e00 && cp "$T/.easy.older" e00/res.m8
# shellcheck disable=SC2086
ops_of "$T/e00" $EASY
cp e00/res.m8 "$T/.easy.newer"
cmp -s "$T/.easy.older" "$T/.easy.newer" && fail "the easy-search rows show nothing: both tables are the same"
# shellcheck disable=SC2086
easy_trial() { table_trial "$1" "$T/e$1" "$T/.easy.older" "$T/.easy.newer" $EASY; }
# shellcheck disable=SC2046
trials easy_trial $(kill_points e00.ops)

# mvdb S OTHER/O across file systems (/dev/shm is a tmpfs): a copy put in
# place whole, then the removal of the source under a mark of its own. A
# rerun finishes that removal and leaves the destination as it is.
OTHER=$(mktemp -d /dev/shm/quelmo-e2e.XXXXXX 2>/dev/null) || OTHER=
trap 'rm -rf "$T" ${OTHER:+"$OTHER"}' EXIT
if [ -z "$OTHER" ] || [ "$(stat -c %d "$OTHER")" = "$(stat -c %d "$T")" ]; then
    echo "SKIP: no second file system in /dev/shm for the mvdb rows"
else
    entries_of ex "$T/.mv.newer"
    entries_of pref "$T/.mv.older"
    mv_setup() {
        mkdir "$T/m$1" "$OTHER/m$1"
        "$QUELMO" cpdb "$T/ex" "$T/m$1/S" >/dev/null 2>&1 && "$QUELMO" cpdb "$T/pref" "$OTHER/m$1/O" >/dev/null 2>&1 ||
            fail "could not make S and O for mvdb point $1"
    }
    mv_setup 0
    ops_of "$T/m0" "$QUELMO" mvdb S "$OTHER/m0/O"
    same_entries "$OTHER/m0/O" "$T/.mv.newer" || fail "mvdb across file systems did not move S"
    mv_trial() {
        w="$T/m$1" o="$OTHER/m$1"
        mv_setup "$1"
        killed_at "$1" "$w" "$QUELMO" mvdb S "$o/O"
        if [ -e "$o/O.unfinished.replacing" ]; then
            refused "$w" "$QUELMO" cpdb "$o/O" copy
        else
            same_entries "$o/O" "$T/.mv.older" || same_entries "$o/O" "$T/.mv.newer" ||
                fail "mvdb stopped at operation $1 left neither O whole and no mark"
        fi
        if [ -e "$w/S.unfinished.replacing" ]; then
            refused "$w" "$QUELMO" cpdb S copy
            same_entries "$o/O" "$T/.mv.newer" || fail "mvdb stopped at operation $1 removes S before O is whole"
        elif [ -e "$w/S.index" ] || [ -e "$w/S.dbtype" ] || [ -e "$w/S" ]; then
            same_entries "$w/S" "$T/.mv.newer" || fail "mvdb stopped at operation $1 left S neither whole nor marked"
        fi
        (cd "$w" && "$QUELMO" mvdb S "$o/O") > "$w.out" 2>&1 ||
            fail "rerun of mvdb stopped at operation $1 failed: $(grep -a 'rror' "$w.out" | tail -1)"
        same_entries "$o/O" "$T/.mv.newer" || fail "rerun of mvdb stopped at operation $1 lost the moved database"
        for f in S S.index S.dbtype S.lookup; do
            [ ! -e "$w/$f" ] || fail "rerun of mvdb stopped at operation $1 left $f"
        done
        no_marks "$w" "$o"
    }
    # shellcheck disable=SC2046
    trials mv_trial $(kill_points m0.ops)
fi

# rmdb of a database in split files, killed at each operation: the type file
# goes first, so that what is left is never taken for a finished database
# (a workflow step reruns), and a rerun removes the rest.
mkrm() { mkdir -p "$1"; printf 'a\0' > "$1/R.0"; printf 'b\0' > "$1/R.1"; printf 'c\0' > "$1/R.2"
    printf '1\t0\t2\n2\t2\t2\n3\t4\t2\n' > "$1/R.index"; printf '\007\000\000\000' > "$1/R.dbtype"; }
mkrm "$T/r0"
ops_of "$T/r0" "$QUELMO" rmdb R
for n in $(kill_points r0.ops); do
    w="$T/r$n"; mkrm "$w"
    killed_at "$n" "$w" "$QUELMO" rmdb R
    [ -e "$w/R.dbtype" ] && [ "$(ls "$w" | grep -cv "\.lock$")" -ne 5 ] && fail "rmdb stopped at operation $n left R.dbtype over a part of R"
    (cd "$w" && "$QUELMO" rmdb R) >/dev/null 2>&1 || fail "rerun of rmdb stopped at operation $n failed"
    [ -z "$(ls "$w")" ] || fail "rerun of rmdb stopped at operation $n left $(ls "$w" | tr '\n' ' ')"
done

# Over a sequence database that a killed createdb left marked (O and O_h):
# each command ends with no mark of what it replaced or removed, and what it
# made is read. A header database that the command leaves alone goes with
# the marked database it belonged to.
expect_status 0 "$QUELMO" align ex ex pref aln --threads 1
row=0
# command (run in its own directory beside A, a copy of ex) | reader, or nothing
while IFS='|' read -r cmd reader; do
    d="$T/marked.$((++row))"; mkdir "$d"
    (cd "$d" && "$QUELMO" cpdb "$T/ex" A && "$QUELMO" cpdb "$T/ex" A2 && "$QUELMO" createdb "$T/seqs.fa" O &&
        "$QUELMO" convert2fasta A A.fa) >/dev/null 2>&1 || { fail "could not make the inputs of '$cmd'"; continue; }
    (cd "$d" && env LD_PRELOAD="$QUELMO_KILLSHIM" KILLSHIM_MARK=O.unfinished.replacing KILLSHIM_AT=4 \
        "$QUELMO" createdb "$T/q6.fa" O) >/dev/null 2>&1
    [ -e "$d/O.unfinished.replacing" ] && [ -e "$d/O_h.unfinished.replacing" ] ||
        { fail "the killed createdb left O and O_h unmarked"; continue; }
    # shellcheck disable=SC2086
    (cd "$d" && $QUELMO $cmd) > "$d.out" 2>&1 || fail "'$cmd' over a marked O failed: $(grep -a rror "$d.out" | tail -1)"
    no_marks "$d"
    if [ -n "$reader" ]; then
        # shellcheck disable=SC2086
        (cd "$d" && $QUELMO $reader) > "$d.out" 2>&1 || fail "'$reader' after '$cmd': $(grep -av '^ ' "$d.out" | tail -1)"
    fi
    case "$cmd" in
    lndb* | aliasdb*) cmp -s "$d/O.fa" "$d/A.fa" || fail "'$cmd' over a marked O: O does not read as A" ;;
    mvdb* | filterresult* | concatdbs* | rmdb*)
        [ ! -e "$d/O_h" ] && [ ! -e "$d/O_h.index" ] || fail "'$cmd' over a marked O left the header remnant" ;;
    esac
done <<CASES
lndb A O|convert2fasta O O.fa
aliasdb A O|convert2fasta O O.fa
mvdb A2 O|cpdb O copy
filterresult A A $T/aln O --threads 1|createtsv A A O O.tsv
concatdbs A A2 O --threads 1|cpdb O copy
rmdb O|
CASES

# aliasdb of a link (lndb) makes its alias where the linked files lie: a
# marked O there is cleared; a marked O beside the link is not replaced,
# which aliasdb says, and it stays marked.
d="$T/marked.alias"; mkdir -p "$d/sub"
(cd "$d" && "$QUELMO" cpdb "$T/ex" A && "$QUELMO" convert2fasta A A.fa && "$QUELMO" lndb A sub/L) >/dev/null 2>&1 ||
    fail "could not make the inputs of aliasdb through a link"
for o in O sub/O; do
    (cd "$d" && "$QUELMO" createdb "$T/seqs.fa" "$o" && env LD_PRELOAD="$QUELMO_KILLSHIM" \
        KILLSHIM_MARK=O.unfinished.replacing KILLSHIM_AT=4 "$QUELMO" createdb "$T/q6.fa" "$o") >/dev/null 2>&1
    [ -e "$d/$o.unfinished.replacing" ] || fail "the killed createdb left $o unmarked"
done
(cd "$d" && "$QUELMO" aliasdb sub/L O) > "$d.out" 2>&1 || fail "aliasdb through a link: $(grep -a rror "$d.out" | tail -1)"
no_marks "$d"
(cd "$d" && "$QUELMO" convert2fasta O O.fa) >/dev/null 2>&1 && cmp -s "$d/O.fa" "$d/A.fa" ||
    fail "aliasdb through a link over a marked O: O does not read as A"
grep -qF "sub/O is not replaced and stays only partly replaced" "$d.out" ||
    fail "aliasdb through a link does not say that sub/O stays marked: $(grep -a 'sub/O' "$d.out" | tail -1)"
[ -e "$d/sub/O.unfinished.replacing" ] || fail "aliasdb through a link cleared the mark of sub/O, which it did not replace"

# A reader of a marked database: told whether a writer holds its lock now
# (flock plays that writer) or a stopped run left it, and what to do.
if command -v flock >/dev/null 2>&1; then
    while IFS='|' read -r lock want; do
        # shellcheck disable=SC2086
        (cd "$d" && $lock "$QUELMO" convert2fasta sub/O x.fa) > "$d.out" 2>&1
        rc=$?
        [ "$rc" -eq 1 ] && grep -qF "Database sub/O is only partly replaced (sub/O.unfinished.replacing exists): $want" "$d.out" ||
            fail "reader of a marked database${lock:+ under its lock}: exit $rc, $(grep -a 'sub/O' "$d.out" | tail -1)"
    done <<ROWS
flock sub/O.lock|another process is replacing it now (it holds sub/O.lock). Wait until that run has finished, then run this step again
|the run that replaced it stopped before all its files were in place. Run the step that writes sub/O again to finish it
ROWS
fi
finish
