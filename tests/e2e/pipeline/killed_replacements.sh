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
. "$HERE/kill.inc"

require_killshim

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
# ---- Flat files that modules write themselves -------------------------------
# A flat file (FASTA, report, key lists, archive, binary taxonomy, and the
# tables the database writer collects) is written under its staging name
# beside the output and renamed over the older one when whole. Killed at each file operation from the creation of the staged
# file on, or half way through its bytes (SIGXFSZ past a file size limit),
# each output is its older or its newer version, and a rerun gives the newer
# one; a full disk (the same limit, SIGXFSZ ignored: EFBIG) fails with the
# cause and leaves every older output as it was. Nothing is left beside them.
flat_fixtures() {
    expect_status 0 "$QUELMO" createdb dna.fa dnadb
    # Key lists longer than 1 KiB.
    awk 'BEGIN { for (i = 0; i < 400; i++) print ">m" i "\nMKV" }' > many.fa
    expect_status 0 "$QUELMO" createdb many.fa many
    printf '>s0\nMKV\n>s1\nMKI\n>s2\nMKL\n' > tax.fa
    expect_status 0 "$QUELMO" createdb tax.fa tdb
    for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "tdb_$f.dmp"; done
    printf '0\t21\n1\t22\n2\t32\n' > tdb_mapping
    # A taxonomy and mappings large enough that a 1 KiB limit cuts them.
    awk 'BEGIN { print "1\t|\t1\t|\tno rank\t|\t\t|\t0\t|"; for (i = 2; i <= 300; i++) print i "\t|\t" i - 1 "\t|\tno rank\t|\t\t|\t0\t|" }' > big_nodes.dmp
    awk 'BEGIN { for (i = 1; i <= 300; i++) print i "\t|\ttaxon" i "\t|\t\t|\tscientific name\t|" }' > big_names.dmp
    : > big_merged.dmp
    awk 'BEGIN { for (i = 0; i < 300; i++) print i "\t" i % 7 + 1 }' > map1
    awk 'BEGIN { for (i = 0; i < 300; i++) print i "\t" i % 5 + 2 }' > map2
}

# The state of the named outputs in f/: each one's checksum, or "absent".
flat_state() {
    for name in "$@"; do
        if [ -e "f/$name" ]; then echo "$name $(md5sum < "f/$name")"; else echo "$name absent"; fi
    done
}
# Each output is its older or its newer version (any mix of whole files).
flat_whole() {
    paste -d '\n' "$T/.fo" "$T/.fn" > "$T/.either"
    while read -r line; do grep -qxF -- "$line" "$T/.either" || return 1; done < "$T/.fnow"
}
flat_leftovers() { find f -name '*.unfinished*' -o -name '*.lock' | LC_ALL=C sort | tr '\n' ' '; }
limited() { limit=$1; shift; (trap '' XFSZ; ulimit -f "$limit" && exec "$@"); }
killed_past() { limit=$1; shift; (trap - XFSZ; ulimit -f "$limit" && exec "$@"); }

flat_rerun_finishes() { # what (the writer's state was taken in $T/.fnow)
    # A writer of new files only refuses a rerun once its output is there.
    if [ "$fresh" = new ] && cmp -s "$T/.fnow" "$T/.fn"; then
        return
    fi
    # shellcheck disable=SC2086
    (cd f && $QUELMO $write) > "$T/out" 2> "$T/err" ||
        { fail "rerun of '$write' after $1 failed: $(grep -av '^ ' "$T/err" | tail -1)"; return; }
    flat_state $outs > "$T/.fnow"
    cmp -s "$T/.fnow" "$T/.fn" || fail "rerun of '$write' after $1 did not give the newer output"
    [ -z "$(flat_leftovers)" ] || fail "rerun of '$write' after $1 left $(flat_leftovers)"
}

flat_writer_rows() {
    flat_fixtures
    # older output (made in f/) | writer | outputs (the first is staged
    # first) | "new" for a writer that refuses an existing output, "table"
    # for one that writes through the database writer (counted from the
    # replacement mark it puts up)
    while IFS='|' read -r make write outs fresh; do
        rm -rf f f.older; mkdir f
        (cd f && eval "$make") >/dev/null 2>&1 || { fail "could not make the older output: $make"; continue; }
        cp -a f f.older
        # shellcheck disable=SC2086
        flat_state $outs > "$T/.fo"
        mark="${outs%% *}.unfinished"
        [ "$fresh" != table ] || mark="$mark.replacing"
        # shellcheck disable=SC2086
        (cd f && shimmed KILLSHIM_LOG="$T/.ops" $QUELMO $write) >/dev/null 2>&1 || { fail "'$write' failed"; continue; }
        # shellcheck disable=SC2086
        flat_state $outs > "$T/.fn"
        cmp -s "$T/.fo" "$T/.fn" && fail "'$write' made the same output as '$make': the row shows nothing"
        ops=$(cat "$T/.ops" 2>/dev/null | wc -l); rm -f "$T/.ops"
        # The staged file's (or the mark's) creation, its rename, the lock's removal.
        [ "$ops" -ge 3 ] || fail "'$write': only $ops operations counted from the creation of $mark on"
        for n in $(seq 1 "$ops"); do
            rm -rf f; cp -a f.older f
            # shellcheck disable=SC2086
            (cd f && shimmed KILLSHIM_AT="$n" $QUELMO $write) >/dev/null 2>&1 &&
                { fail "'$write' was not stopped at operation $n"; continue; }
            # shellcheck disable=SC2086
            flat_state $outs > "$T/.fnow"
            flat_whole || fail "'$write' stopped at operation $n left a cut output: $(diff "$T/.fo" "$T/.fnow" | tail -2)"
            flat_rerun_finishes "a kill at operation $n"
        done
        # Killed half way through writing its bytes.
        rm -rf f; cp -a f.older f
        # shellcheck disable=SC2086
        (cd f && killed_past 1 $QUELMO $write) >/dev/null 2>&1
        [ $? -eq $((128 + $(kill -l XFSZ))) ] || fail "'$write' was not stopped past 1 KiB of output"
        # shellcheck disable=SC2086
        flat_state $outs > "$T/.fnow"
        flat_whole || fail "'$write' stopped half way left a cut output: $(diff "$T/.fo" "$T/.fnow" | tail -2)"
        flat_rerun_finishes "a kill half way"
        # A full disk.
        rm -rf f; cp -a f.older f
        # shellcheck disable=SC2086
        (cd f && limited 1 $QUELMO $write) > "$T/out" 2> "$T/err"
        rc=$?
        [ "$rc" -eq 1 ] && grep -qF 'File too large' "$T/err" ||
            fail "'$write' on a full disk: exit $rc, $(grep -av '^ ' "$T/err" | tail -1)"
        # shellcheck disable=SC2086
        flat_state $outs > "$T/.fnow"
        cmp -s "$T/.fnow" "$T/.fo" || fail "'$write' on a full disk changed the older output"
        [ -z "$(flat_leftovers)" ] || fail "'$write' on a full disk left $(flat_leftovers)"
    done <<ROWS
:|filtera3m ../seqs.fa n.a3m --filter-min-enable 1000|n.a3m|new
$QUELMO convert2fasta ../dnadb c.fa|convert2fasta ../ex c.fa|c.fa
$QUELMO result2flat ../ex ../ex ../aln r.fa|result2flat ../ex ../ex ../pref r.fa --use-fasta-header|r.fa
$QUELMO db2tar ../dnadb a.tar|db2tar ../ex a.tar|a.tar
$QUELMO taxonomyreport ../tdb ../tdb rep|taxonomyreport ../tdb ../tdb rep --report-mode 1|rep
$QUELMO diffseqdbs ../dnadb ../ex rm kept new|diffseqdbs ../many ../dnadb rm kept new|rm kept new
$QUELMO createbintaxmapping ../map1 m|createbintaxmapping ../map2 m|m
$QUELMO createtsv ../ex ../ex ../pref t.tsv|createtsv ../ex ../ex ../aln t.tsv --threads 1|t.tsv|table
$QUELMO convertalis ../ex ../ex ../aln a.m8 --format-output query,target|convertalis ../ex ../ex ../aln a.m8 --threads 1|a.m8|table
$QUELMO createbintaxonomy ../tdb_names.dmp ../tdb_nodes.dmp ../tdb_merged.dmp t|createbintaxonomy ../big_names.dmp ../big_nodes.dmp ../big_merged.dmp t|t
ROWS
}

# A database and its header database replaced together between the opens of
# a reader of both: the version is switched (a link to one of two folders
# renamed over by a link to the other) just before the K-th look at the
# header database's mark, for every K at which it happens. convert2fasta
# gives one version whole, or refuses; never one version's headers over the
# other's sequences.
pair_reader_row() {
    rm -rf v; mkdir -p v/1 v/2
    # The same keys in both versions, other headers and sequences.
    awk '/^>/ { print; next } { n = ""; for (i = length($0); i > 0; i--) n = n substr($0, i, 1); print n }' seqs.fa |
        sed 's/^>/>v2_/' > seqs2.fa
    (cd v/1 && "$QUELMO" createdb ../../seqs.fa c && "$QUELMO" convert2fasta c ../want1) >/dev/null 2>&1 &&
        (cd v/2 && "$QUELMO" createdb ../../seqs2.fa c && "$QUELMO" convert2fasta c ../want2) >/dev/null 2>&1 ||
        { fail "could not make the two versions"; return; }
    refused=0
    for k in $(seq 1 20); do
        rm -f v/o.fa
        switched c_h.unfinished.replacing "$k" convert2fasta o.fa "" "$QUELMO" convert2fasta cur/c o.fa || break
    done
    [ "$refused" = 1 ] || fail "no switch fell between the opens of the database and its headers"
}

# switched LOOK K NAME LEFT READ CMD...: CMD run in v/ with cur/ switched from
# version 1 to 2 just before the K-th look at LOOK; false when no switch fell
# in the run. A finished run wrote one version whole (o.fa, or what READ, run
# in v/, makes of the output); a refused one says why, leaves no LEFT and sets
# refused=1.
switched() {
    look=$1 k=$2 name=$3 left=$4 read=$5; shift 5
    rm -f v/cur v/next; ln -s 1 v/cur; ln -s 2 v/next
    (cd v && env LD_PRELOAD="$QUELMO_KILLSHIM" KILLSHIM_SWAP_LOOK="$look next cur $k" "$@") > "$T/out" 2> "$T/err"
    rc=$?
    [ "$(readlink v/cur)" = 2 ] || return 1
    if [ "$rc" -eq 0 ]; then
        # shellcheck disable=SC2086
        [ -z "$read" ] || (cd v && $read) >/dev/null 2>&1
        cmp -s v/o.fa v/want1 || cmp -s v/o.fa v/want2 || fail "'$name' switched at look $k wrote a mix"
    else
        refused=1
        [ "$rc" -eq 1 ] && grep -qF 'was replaced by another process while it was opened' "$T/err" ||
            fail "'$name' switched at look $k: exit $rc, $(grep -av '^ ' "$T/err" | tail -1)"
        [ -e "v/$left" ] && fail "'$name' switched at look $k left $left"
    fi
    return 0
}

# A module that writes entries of c and links c's headers (and other
# companions) beside them: c replaced just before the K-th look at c_h, for
# every K. The output is one version's sequences under that version's
# headers, or the run stops as for a database replaced while it was opened.
linked_header_rows() {
    printf '3\n5\n' > list
    while IFS='|' read -r cmd; do
        for n in 1 2; do
            # shellcheck disable=SC2086
            (cd v/$n && rm -rf s* && $QUELMO ${cmd//cur\//} && "$QUELMO" convert2fasta s ../want$n) >/dev/null 2>&1 ||
                { fail "'$cmd' on version $n failed"; continue 2; }
        done
        refused=0
        for k in $(seq 1 8); do
            rm -rf v/s v/s.* v/s_h* v/o.fa
            # shellcheck disable=SC2086
            switched c_h "$k" "$cmd" s.dbtype "$QUELMO convert2fasta s o.fa" $QUELMO $cmd || break
        done
        [ "$refused" = 1 ] || fail "no switch fell between '$cmd' reading c and linking its headers"
    done <<ROWS
createsubdb $T/list cur/c s
reverseseq cur/c s
ROWS
}

# An output folder that cannot be written: every flat writer, and the easy
# workflows before their first step, refuse with the cause. Root is not
# refused by permissions: the rows then run as nobody, when setpriv can.
read_only_rows() {
    plain_user "the read-only rows" || return
    as=$AS
    [ -z "$as" ] || $as test -r "$T/ex" 2>/dev/null || { echo "SKIP: nobody cannot read the scratch directory"; return; }
    rm -rf ro; mkdir ro && chmod 555 ro
    mkdir wtmp && chmod 777 wtmp
    while IFS='|' read -r cmd; do
        # shellcheck disable=SC2086
        $as $QUELMO $cmd > "$T/out" 2> "$T/err"
        rc=$?
        [ "$rc" -eq 1 ] && grep -qF "output directory ro is not writable (Permission denied)" "$T/err" ||
            fail "'$cmd' into a read-only folder: exit $rc, $(grep -av '^ ' "$T/err" | tail -1)"
        [ -z "$(ls -A ro)" ] || fail "'$cmd' left $(ls -A ro) in the read-only folder"
    done <<ROWS
convert2fasta ex ro/c.fa
result2flat ex ex aln ro/r.fa
taxonomyreport tdb tdb ro/rep
diffseqdbs ex dnadb ro/rm ro/kept ro/new
db2tar ex ro/a.tar
easy-cluster seqs.fa ro/c wtmp/t1
easy-search seqs.fa seqs.fa ro/s.m8 wtmp/t2
easy-linsearch seqs.fa seqs.fa ro/l.m8 wtmp/t3
easy-tessaly seqs.fa ro/t wtmp/t4
easy-taxonomy tax.fa tdb ro/tax wtmp/t5
easy-rbh seqs.fa seqs.fa ro/rbh.m8 wtmp/t6
ROWS
    [ -z "$(ls -A wtmp)" ] || fail "an easy workflow into a read-only folder began its run: $(ls -A wtmp)"
    # Inputs it may not read, a folder it may not create: each refusal says
    # the cause, of the file it names. (The files are copies, made unreadable.)
    mkdir unr wout && chmod 777 wout
    (cd unr && "$QUELMO" cpdb ../ex db && "$QUELMO" cpdb ../tdb tdb) >/dev/null 2>&1 &&
        cp tdb_names.dmp tdb_nodes.dmp tdb_merged.dmp tdb_mapping unr/ && chmod 000 unr/db unr/tdb_names.dmp unr/tdb_mapping ||
        fail "could not make the unreadable inputs"
    while IFS='|' read -r cmd want; do
        # shellcheck disable=SC2086
        $as $QUELMO $cmd > "$T/out" 2> "$T/err"
        rc=$?
        [ "$rc" -eq 1 ] && grep -qF "$want" "$T/err" || fail "'$cmd': exit $rc, $(grep -av '^ ' "$T/err" | tail -1)"
    done <<ROWS
convert2fasta unr/db wout/c.fa|Cannot open data file unr/db! (Permission denied)
db2tar unr/db wout/a.tar|Cannot open data file unr/db! (Permission denied)
unpackdb unr/db wout/u|Cannot open data file unr/db! (Permission denied)
unpackdb ex ro/u|Cannot create temporary directory ro/u: Permission denied
createbintaxonomy unr/tdb_names.dmp unr/tdb_nodes.dmp unr/tdb_merged.dmp wout/t|File unr/tdb_names.dmp cannot be read: Permission denied
createbintaxmapping unr/tdb_mapping wout/m|unr/tdb_mapping cannot be read: Permission denied
ROWS
    chmod -R 755 unr
    rm -rf unr wout
    # createindex writes its index beside the database: refused before its
    # first step.
    mkdir rodb && "$QUELMO" cpdb ex rodb/db >/dev/null 2>&1 && chmod 555 rodb
    for cmd in "createindex rodb/db wtmp/t7|rodb/db.idx" "createlinindex rodb/db wtmp/t8|rodb/db.linidx"; do
        # shellcheck disable=SC2086
        $as $QUELMO ${cmd%|*} > "$T/out" 2> "$T/err"
        rc=$?
        [ "$rc" -eq 1 ] && grep -qF "Cannot open ${cmd#*|} for writing: output directory rodb is not writable (Permission denied)" "$T/err" ||
            fail "'${cmd%|*}' beside a read-only database: exit $rc, $(grep -av '^ ' "$T/err" | tail -1)"
    done
    [ -z "$(find wtmp/t7 wtmp/t8 -mindepth 1 2>/dev/null)" ] || fail "createindex beside a read-only database began its run"
    chmod 755 ro rodb
    rm -rf ro wtmp rodb
    # mvdb of a source with a file it may not read (in one folder, so that
    # every file is renamed): refused before the destination is touched.
    for f in MV MV.index MV.dbtype MV.lookup; do
        rm -rf mv; mkdir mv && chmod 777 mv
        (cd mv && "$QUELMO" cpdb ../aln D && "$QUELMO" cpdb ../ex MV) >/dev/null 2>&1 || { fail "could not make D and MV"; continue; }
        chmod 000 "mv/$f"
        ls -l mv > .mv.before
        (cd mv && $as "$QUELMO" mvdb MV D) > "$T/out" 2> "$T/err"
        rc=$?
        [ "$rc" -eq 1 ] && grep -qF "$f cannot be read (Permission denied). Nothing was moved and D stays as it is" "$T/err" ||
            fail "mvdb with $f unreadable: exit $rc, $(grep -av '^ ' "$T/err" | tail -1)"
        ls -l mv | cmp -s - .mv.before || fail "mvdb with $f unreadable changed D or MV: $(ls -l mv | diff .mv.before - | head -5)"
        chmod 644 "mv/$f"
    done
    rm -rf mv .mv.before
}

flat_writer_rows
pair_reader_row
linked_header_rows
read_only_rows
finish
