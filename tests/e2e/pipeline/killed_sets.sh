# Outputs of several files, each killed at every file operation of its run
# (SIGKILL just before operation N, counted by a preloaded shim; no timing):
# a database with its header database and companions (renamedbkeys and
# createsubdb in both modes, makepaddedseqdb, masksequence, the frames, ORFs
# and split pieces renumbered with their lookup and .source, the pieces
# linked or copied), convertkb's
# column databases with their lookup (also over an older set of more
# columns, whose others go with it), diffseqdbs's three key lists and
# createtaxdb's taxonomy and mapping (the binary taxonomy or the dump
# copies). After each kill the part of the set that no
# mark covers is all older or all newer, and a reader of a marked part
# refuses it with the half-replaced message; a rerun of the same command
# finishes with the newer set whole and nothing left beside it. A full disk
# (a file size limit) fails with the cause and leaves the older set as it
# was, and so does convertkb with an input it may not read.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/kill.inc"
. "$HERE/../taxonomy/taxdb.bash"

require_killshim

KB="$QUELMO_FIXTURES/import"
awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$PROTEINS" > all.fa
# Two sets of twelve sequences under the same keys: a mix of both reads as
# well as either, unless it is refused.
awk '/^>/ { n++ } n <= 12' all.fa > a.fa
awk '/^>/ { n++ } n > 12 && n <= 24' all.fa > b.fa
expect_status 0 "$QUELMO" createdb a.fa A
expect_status 0 "$QUELMO" createdb b.fa B
printf '0\t5\n1\t6\n' > B_mapping
awk 'BEGIN { for (i = 0; i < 12; i++) print i "\t" i + 100 }' > map1
awk 'BEGIN { for (i = 0; i < 12; i++) print 11 - i "\t" i + 100 }' > map2
# A subset, out of key order.
printf '7\n2\n11\n0\n5\n' > subset
# Key lists longer than 1 KiB, all three non-empty.
awk 'BEGIN { for (i = 0; i < 400; i++) print ">m" i "\nMKV" }' > many.fa
awk 'BEGIN { for (i = 0; i < 300; i++) print ">m" i "\nMKV"; for (i = 0; i < 100; i++) print ">n" i "\nMKI" }' > many2.fa
expect_status 0 "$QUELMO" createdb many.fa many
expect_status 0 "$QUELMO" createdb many2.fa many2
# Five of the seventeen columns keep the row short; the set is replaced the
# same way whatever its size (K_CC is the one past 1 KiB).
COLUMNS="ID AC DE CC SEQ"
# Two sets of three nucleotide sequences under the same keys, for the pieces
# (frames, ORFs, split pieces) renumbered with their headers, lookup and
# .source before they are put in place.
awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$DNA" > dnaall.fa
head -6 dnaall.fa > na.fa
sed -n 7,12p dnaall.fa > nb.fa
expect_status 0 "$QUELMO" createdb na.fa NA
expect_status 0 "$QUELMO" createdb nb.fa NB
PIECES="--create-lookup 1 --threads 1"
SPLIT="--max-seq-len 300 --sequence-overlap 50 $PIECES"
# Two taxonomies cut from emboss-data's NCBI dump and two mappings onto
# them; each companion of the newer set differs from the older one.
emboss_dumps dumpO dumpN || { fail "emboss-data is not installed"; finish; }
printf '>P1 human\nMKV\n>P2 mouse\nMKI\n>P3 coli\nMKL\n' > tx.fa
printf 'P1\t9606\n' > mapO
printf 'P1\t10090\nP2\t562\n' > mapN
TAXOLD="$QUELMO createdb $T/tx.fa X && $QUELMO createtaxdb X tmp --ncbi-tax-dump $T/dumpO --tax-mapping-file $T/mapO"
TAXNEW="createtaxdb X tmp --ncbi-tax-dump $T/dumpN --tax-mapping-file $T/mapN --threads 1"

# The files of the set in DIR (no lock, nothing staged, no mark), each with
# its content, a link with its target, prefixed by the database it belongs
# to: the longest of DBS that is the file or whose name and a "." or "_"
# begin it ("-" for none).
set_state() { # DIR DBS
    (cd "$1" && {
        find . -maxdepth 1 -type l ! -name '*.lock' ! -name '*.unfinished*' -printf '%f -> %l\n'
        find . -maxdepth 1 -type f ! -name '*.lock' ! -name '*.unfinished*' -printf '%f\0' | xargs -0r md5sum |
            awk '{ print $2, $1 }'
    }) | LC_ALL=C sort | awk -v dbs="$2" 'BEGIN { n = split(dbs, db, " ") }
        { owner = "-"; best = 0
          for (i = 1; i <= n; i++) {
              d = db[i]; l = length(d)
              if (($1 == d || substr($1, 1, l + 1) == d "." || substr($1, 1, l + 1) == d "_") && l > best) {
                  owner = d; best = l
              }
          }
          print owner, $0 }'
}
marked_dbs() { for d in $2; do [ -e "$1/$d.unfinished.replacing" ] && echo "$d"; done; }
# The lines of a state whose database is not marked in DIR.
unmarked_part() { # STATE DIR DBS
    awk -v marked=" $(marked_dbs "$2" "$3" | tr '\n' ' ')" 'index(marked, " " $1 " ") == 0' "$1"
}
leftovers() { find "$1" -maxdepth 1 \( -name '*.unfinished*' -o -name '*.lock' \) | LC_ALL=C sort | tr '\n' ' '; }
all_files() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }

set_trial() { # N (the row in $ROW_*)
    w="$T/$ROW_NAME.$1"; cp -a "$T/$ROW_NAME.older" "$w"
    # shellcheck disable=SC2086
    killed_at "$1" "$w" $QUELMO $ROW_WRITE
    set_state "$w" "$ROW_DBS" > "$w.state"
    unmarked_part "$w.state" "$w" "$ROW_DBS" > "$w.now"
    unmarked_part "$T/$ROW_NAME.older.state" "$w" "$ROW_DBS" > "$w.o"
    unmarked_part "$T/$ROW_NAME.newer.state" "$w" "$ROW_DBS" > "$w.n"
    cmp -s "$w.now" "$w.o" || cmp -s "$w.now" "$w.n" ||
        fail "'$ROW_WRITE' stopped at operation $1 left a mix that no mark covers: $(diff "$w.o" "$w.now" | grep '^>' | head -3)"
    for d in $(marked_dbs "$w" "$ROW_DBS"); do
        # shellcheck disable=SC2086
        refused "$w" $QUELMO ${ROW_READER//@/$d}
    done
    # shellcheck disable=SC2086
    (cd "$w" && $QUELMO $ROW_WRITE) > "$w.out" 2>&1 ||
        fail "rerun of '$ROW_WRITE' stopped at operation $1 failed: $(grep -a 'rror' "$w.out" | tail -1)"
    set_state "$w" "$ROW_DBS" > "$w.state"
    cmp -s "$w.state" "$T/$ROW_NAME.newer.state" ||
        fail "rerun of '$ROW_WRITE' stopped at operation $1 did not finish: $(diff "$T/$ROW_NAME.newer.state" "$w.state" | head -3)"
    [ -z "$(leftovers "$w")" ] || fail "rerun of '$ROW_WRITE' stopped at operation $1 left $(leftovers "$w")"
    # Nor below it (a run folder).
    all_files "$w" | cmp -s - "$T/$ROW_NAME.ref.files" ||
        fail "rerun of '$ROW_WRITE' stopped at operation $1 left other files: $(all_files "$w" | diff - "$T/$ROW_NAME.ref.files" | grep '^[<>]' | head -3)"
    rm -rf "$w" "$w".*
}

limited() { limit=$1; shift; (trap '' XFSZ; ulimit -f "$limit" && exec "$@"); }

# name | older set (made in an empty folder) | writer | databases of the set |
# a reader of a marked database @ | the file size limit (KiB) that fails it
cat > "$T/.rows" <<ROWS
rekey|$QUELMO renamedbkeys $T/map1 $T/A R|renamedbkeys $T/map2 $T/B R|R R_h|convert2fasta R r.fa|1
rekey_links|$QUELMO renamedbkeys $T/map1 $T/A R --subdb-mode 1|renamedbkeys $T/map2 $T/B R --subdb-mode 1|R R_h|convert2fasta R r.fa|0
subdb|$QUELMO createsubdb $T/subset $T/A S|createsubdb $T/subset $T/B S|S S_h|convert2fasta S s.fa|0
subdb_links|$QUELMO createsubdb $T/subset $T/A S --subdb-mode 1|createsubdb $T/subset $T/B S --subdb-mode 1|S S_h|convert2fasta S s.fa|0
masked|$QUELMO masksequence $T/A M --threads 1|masksequence $T/B M --threads 1|M M_h|convert2fasta M m.fa|1
padded|$QUELMO makepaddedseqdb $T/A P --threads 1|makepaddedseqdb $T/B P --threads 1|P P_h|convert2fasta P p.fa|1
kb|$QUELMO convertkb $KB/uniprot_tiny.dat K --kb-columns ${COLUMNS// /,}|convertkb $KB/uniprot_excerpt.dat K --kb-columns ${COLUMNS// /,}|$(for c in $COLUMNS; do printf 'K_%s ' "$c"; done)|cpdb @ copy|1
kb_fewer|$QUELMO convertkb $KB/uniprot_tiny.dat K --kb-columns ${COLUMNS// /,}|convertkb $KB/uniprot_excerpt.dat K --kb-columns ID,CC|$(for c in $COLUMNS; do printf 'K_%s ' "$c"; done)|cpdb @ copy|1
frames|$QUELMO extractframes $T/NA F $PIECES|extractframes $T/NB F $PIECES|F F_h|convert2fasta F f.fa|1
orfs|$QUELMO extractorfs $T/NA O $PIECES|extractorfs $T/NB O $PIECES|O O_h|convert2fasta O o.fa|1
split|$QUELMO splitsequence $T/NA P $SPLIT|splitsequence $T/NB P $SPLIT|P P_h|convert2fasta P p.fa|0
split_copies|$QUELMO splitsequence $T/NA P $SPLIT|splitsequence $T/NB P $SPLIT --sequence-split-mode 0|P P_h|convert2fasta P p.fa|1
diff|$QUELMO diffseqdbs $T/A $T/B rm kept new|diffseqdbs $T/many $T/many2 rm kept new|rm kept new|renamedbkeys @ $T/A x|1
taxdb|$TAXOLD && rm -r tmp|$TAXNEW|X_taxonomy X_mapping|filtertaxseqdb X f --taxon-list 9606|40
taxdb_dumps|$TAXOLD --tax-db-mode 0 && rm -r tmp|$TAXNEW --tax-db-mode 0|X_names.dmp X_nodes.dmp X_merged.dmp X_delnodes.dmp X_mapping|filtertaxseqdb X f --taxon-list 9606|40
ROWS
while IFS='|' read -r ROW_NAME make ROW_WRITE ROW_DBS ROW_READER full; do
    o="$T/$ROW_NAME.older"; mkdir "$o"
    (cd "$o" && eval "$make") >/dev/null 2>&1 || { fail "could not make the older set: $make"; continue; }
    set_state "$o" "$ROW_DBS" > "$o.state"
    # shellcheck disable=SC2086
    cp -a "$o" "$T/$ROW_NAME.ref" && ops_of "$T/$ROW_NAME.ref" $QUELMO $ROW_WRITE
    set_state "$T/$ROW_NAME.ref" "$ROW_DBS" > "$T/$ROW_NAME.newer.state"
    all_files "$T/$ROW_NAME.ref" > "$T/$ROW_NAME.ref.files"
    cmp -s "$o.state" "$T/$ROW_NAME.newer.state" && fail "'$ROW_WRITE' made the older set again: the row shows nothing"
    # shellcheck disable=SC2046
    trials set_trial $(kill_points "$T/$ROW_NAME.ref.ops")

    # A full disk.
    w="$T/$ROW_NAME.full"; cp -a "$o" "$w"
    # The log goes through a pipe: the limit would cut it too.
    # shellcheck disable=SC2086
    (cd "$w" && limited "$full" $QUELMO $ROW_WRITE) 2>&1 | cat > "$w.out"
    rc=${PIPESTATUS[0]}
    [ "$rc" -eq 1 ] && grep -qF 'File too large' "$w.out" ||
        fail "'$ROW_WRITE' on a full disk: exit $rc, $(grep -av '^ ' "$w.out" | tail -1)"
    set_state "$w" "$ROW_DBS" > "$w.state"
    cmp -s "$w.state" "$o.state" || fail "'$ROW_WRITE' on a full disk changed the older set: $(diff "$o.state" "$w.state" | head -3)"
    [ -z "$(leftovers "$w")" ] || fail "'$ROW_WRITE' on a full disk left $(leftovers "$w")"
done < "$T/.rows"

# An input the writer may not read: refused with the cause before the older
# set is touched. Root reads anything: the rows then run as nobody, when
# setpriv can.
unreadable_rows() {
    plain_user "the unreadable input rows" || return
    # row (whose older set is used) | writer, over the unreadable U | message
    while IFS='|' read -r row write message; do
        w="$T/unreadable.$row"; cp -a "$T/$row.older" "$w"
        cp "$KB/uniprot_excerpt.dat" "$w/U.dat"
        for f in B B.index B.dbtype B_h B_h.index B_h.dbtype; do cp "$T/$f" "$w/U${f#B}"; done
        chmod -R a+rwX "$w"
        chmod 000 "$w/U.dat" "$w/U"
        [ -z "$AS" ] || $AS test -w "$w" 2>/dev/null || { echo "SKIP: nobody cannot write the scratch directory"; return; }
        # shellcheck disable=SC2086
        (cd "$w" && $AS $QUELMO $write) > "$w.out" 2>&1
        rc=$?
        [ "$rc" -eq 1 ] && grep -qF "$message" "$w.out" ||
            fail "'$write' of an unreadable input: exit $rc, $(grep -av '^ ' "$w.out" | tail -1)"
        rm -f "$w"/U*
        dbs=$(sed -n "s/^$row|[^|]*|[^|]*|\([^|]*\)|.*/\1/p" "$T/.rows")
        set_state "$w" "$dbs" > "$w.state"
        cmp -s "$w.state" "$T/$row.older.state" || fail "'$write' of an unreadable input changed the older set"
        [ -z "$(leftovers "$w")" ] || fail "'$write' of an unreadable input left $(leftovers "$w")"
    done <<UNREADABLE
kb|convertkb U.dat K --kb-columns ${COLUMNS// /,}|File U.dat cannot be read: Permission denied
rekey|renamedbkeys $T/map2 U R|Cannot open data file U! (Permission denied)
padded|makepaddedseqdb U P --threads 1|Cannot open data file U! (Permission denied)
subdb|createsubdb $T/subset U S|Cannot open data file U! (Permission denied)
UNREADABLE
}
unreadable_rows
finish
