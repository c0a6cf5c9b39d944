# easy-linsearch killed at any file operation of the whole run (SIGKILL just
# before operation N, counted over the run and its steps by the preloaded
# shim; no timing), over an older table of another query set: a nucleotide
# target database longer than a piece (linked into the run directory, cut
# into pieces and indexed there) and a protein one. After each kill the table
# is the older or the newer one and the target database is as it was; a
# rerun of the same command finishes with the newer table. A full disk at
# two file sizes fails with the cause, leaves the older table as it was, and
# a rerun finishes.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/kill.inc"

require_killshim

# 12,000 nt: two pieces that overlap at 9,700-10,000, and a read across them.
long_genome 12000
expect_status 0 "$QUELMO" createdb long12000.fa gdb
awk '/^>/ { n++ } n <= 2' long12000_reads.fa > nucl_other.fa
awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$PROTEINS" | head -40 > seqs.fa
awk '/^>/ { n++ } n <= 6' seqs.fa > prot.fa
awk '/^>/ { n++ } n > 14 && n <= 18' seqs.fa > prot_other.fa
awk '/^>/ { n++ } n <= 12' seqs.fa > t12.fa
expect_status 0 "$QUELMO" createdb t12.fa pdb
# The nucleotide gap costs of the built-in e-value statistics: no step spends
# its time fitting them.
NUCL="--search-type 3 --gap-open 7 --gap-extend 1 --threads 1"
# The files of a database of the user: nothing is added or changed.
state_of() { (cd "$T" && ls -d "$1" "$1".* "$1"_* && md5sum "$1" "$1".* "$1"_*) 2>&1; }

# kill_rows NAME QUERY OTHER TARGET ARGS [PATTERN]: the older table is
# OTHER's, the newer one QUERY's; killed at the operations on paths that do
# not match PATTERN.
kill_rows() {
    name=$1 query=$2 other=$3 target=$4 args=$5 skip=${6:-^$}
    run="$QUELMO easy-linsearch $T/$query $T/$target res.m8 tmp $args"
    mkdir "$name.old"
    # shellcheck disable=SC2086
    (cd "$name.old" && "$QUELMO" easy-linsearch "$T/$other" "$T/$target" res.m8 tmp $args) >/dev/null 2>&1 ||
        fail "easy-linsearch of $other failed"
    cp "$name.old/res.m8" "$T/.$name.older"
    state_of "$target" > "$T/.$name.target"
    mkdir "$name.0" && cp "$T/.$name.older" "$name.0/res.m8"
    # shellcheck disable=SC2086
    ops_of "$T/$name.0" $run
    cp "$name.0/res.m8" "$T/.$name.newer"
    cmp -s "$T/.$name.older" "$T/.$name.newer" && fail "the $name rows show nothing: both tables are the same"
    trial() {
        # shellcheck disable=SC2086
        table_trial "$1" "$T/$name.$1" "$T/.$name.older" "$T/.$name.newer" $run
        state_of "$target" | cmp -s - "$T/.$name.target" || fail "$name stopped at operation $1 changed $target"
    }
    grep -v -- "$skip" "$name.0.ops" > "$name.0.points"
    # shellcheck disable=SC2046
    trials trial $(kill_points "$name.0.points")

    # A full disk (a file size limit, SIGXFSZ ignored: EFBIG) from the first
    # file past 1 KiB (the run's script) or 16 KiB (the index) on.
    for limit in 1 16; do
        w="$T/$name.full$limit"; mkdir "$w"
        cp "$T/.$name.older" "$w/res.m8"
        # shellcheck disable=SC2086
        # (-v 1: the messages stay below the limit)
        (cd "$w" && limited "$limit" $run -v 1) > "$w.out" 2>&1
        rc=$?
        if [ "$rc" -ne 0 ]; then
            [ "$rc" -eq 1 ] && grep -qE 'File too large|No space left' "$w.out" ||
                fail "$name on a full disk ($limit KiB): exit $rc, $(grep -a 'rror' "$w.out" | tail -1)"
            cmp -s "$w/res.m8" "$T/.$name.older" || fail "$name on a full disk ($limit KiB) changed the older table"
        fi
        # shellcheck disable=SC2086
        (cd "$w" && $run) > "$w.out" 2>&1 ||
            fail "rerun of $name after a full disk ($limit KiB) failed: $(grep -a 'rror' "$w.out" | tail -1)"
        cmp -s "$w/res.m8" "$T/.$name.newer" || fail "rerun of $name after a full disk ($limit KiB) did not finish res.m8"
        no_marks "$w"
    done
    state_of "$target" | cmp -s - "$T/.$name.target" || fail "$name changed $target"
}

kill_rows nucl long12000_reads.fa nucl_other.fa gdb "$NUCL"
# The reads on the genome, across the piece ends too.
awk -F'\t' -v OFS='\t' '{ print $1, $2, $7, $8, $9, $10 }' "$T/.nucl.newer" > nucl.places
check_planted nucl.places long12000.want
# Protein: the link, the index, the table and the clean-up; the query's
# conversion and the inner search's steps are those of the rows above.
kill_rows prot prot.fa prot_other.fa pdb "--threads 1" '/search_tmp/\|/query'
finish
