# Two runs writing one set of flat outputs at once (easy-cluster and
# easy-tessaly of two inputs into one prefix, createtaxdb of two dumps and
# mappings onto one database, each with a run folder of its own; started
# together, nothing waits on time): each run ends with the whole set of one
# input in place, or the loser stops with the lock message and leaves
# nothing; afterwards nothing is left beside the outputs and a later run
# always works.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/workflow.inc"

awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$PROTEINS" > all.fa
awk '/^>/ { n++ } n <= 10' all.fa > a.fa
awk '/^>/ { n++ } n > 10 && n <= 24' all.fa > b.fa
# Taxonomies that differ in a name, and two mappings of the database c.
printf '>P1\nMKV\n>P2\nMKI\n>P3\nMKL\n' > tx.fa
for in in a b; do mkdir "dump_$in" && cp "$QUELMO_FIXTURES"/taxonomy/*.dmp "dump_$in/"; done
sed -i 's/\tS21\t/\tT21\t/' dump_b/names.dmp
cmp -s dump_a/names.dmp dump_b/names.dmp && fail "the two dumps are the same"
printf 'P1\t21\nP2\t22\n' > map_a
printf 'P1\t22\nP3\t21\n' > map_b
BUSY="is being written by another process"

# outs COMMAND: the set the command writes.
outs() {
    case "$1" in
    createtaxdb) echo "c_mapping c_taxonomy c_names.dmp c_nodes.dmp c_merged.dmp c_delnodes.dmp" ;;
    *) echo "c_all_seqs.fasta c_rep_seq.fasta c_cluster.tsv" ;;
    esac
}
# state DIR: the checksums of the set, "absent" for a missing output.
state() { for o in $(outs "$cmd"); do if [ -e "$1/$o" ]; then md5sum < "$1/$o"; else echo absent; fi; done; }
leftovers() { (cd "$1" && ls -d ./*.lock ./*.unfinished* 2>/dev/null | tr '\n' ' '); }

# run INPUT TMP: the command of $cmd on input a or b into the set c, in the
# current folder.
run() {
    case "$cmd" in
    easy-cluster) exec "$QUELMO" easy-cluster "$T/$1.fa" c "$2" -k 5 --alph-size 8 --threads 1 --single-step-clustering 1 ;;
    easy-tessaly) exec "$QUELMO" easy-tessaly "$T/$1.fa" c "$2" --threads 1 ;;
    createtaxdb) exec "$QUELMO" createtaxdb c "$2" --ncbi-tax-dump "$T/dump_$1" --tax-mapping-file "$T/map_$1" --threads 1 ;;
    esac
}
# prepare DIR: the folder of a run; createtaxdb needs the database there.
prepare() {
    mkdir "$1"
    [ "$cmd" != createtaxdb ] || (cd "$1" && "$QUELMO" createdb "$T/tx.fa" c) >/dev/null 2>&1 || fail "createdb in $1 failed"
}

for cmd in easy-cluster easy-tessaly createtaxdb; do
    for in in a b; do
        prepare "ref_${cmd}_$in"
        (cd "ref_${cmd}_$in" && run "$in" tmp) >/dev/null 2>&1 || fail "$cmd of $in alone failed"
        state "ref_${cmd}_$in" > "ref_${cmd}_$in.state"
    done
    cmp -s "ref_${cmd}_a.state" "ref_${cmd}_b.state" && fail "$cmd gives the same outputs for both inputs"
    prepare "w_$cmd"
    for round in 1 2 3; do
        for in in a b; do
            (cd "w_$cmd" && run "$in" "tmp_${in}_$round") > "$cmd.$round.$in.out" 2>&1 &
            eval "pid_$in=\$!"
        done
        wait "$pid_a"; rc_a=$?
        wait "$pid_b"; rc_b=$?
        won=0
        for in in a b; do
            eval "rc=\$rc_$in"
            if [ "$rc" -eq 0 ]; then
                won=1
            elif [ "$rc" -eq 1 ] && grep -q "$BUSY" "$cmd.$round.$in.out"; then
                # The loser stopped before it made its run folder.
                [ -z "$(ls -A "w_$cmd/tmp_${in}_$round" 2>/dev/null)" ] ||
                    fail "$cmd round $round: the run of $in that lost left $(ls -A "w_$cmd/tmp_${in}_$round" | tr '\n' ' ')"
            else
                fail "$cmd round $round: the run of $in ended $rc: $(grep -a 'rror' "$cmd.$round.$in.out" | tail -1)"
            fi
        done
        [ "$won" -eq 1 ] || fail "$cmd round $round: neither run finished"
        state "w_$cmd" > "w_$cmd.state"
        cmp -s "w_$cmd.state" "ref_${cmd}_a.state" || cmp -s "w_$cmd.state" "ref_${cmd}_b.state" ||
            fail "$cmd round $round: the outputs are not the set of one input"
        [ -z "$(leftovers "w_$cmd")" ] || fail "$cmd round $round left $(leftovers "w_$cmd")"
    done
    # A later run is not blocked by anything the pairs left.
    (cd "w_$cmd" && run a tmp_later) > "$cmd.later.out" 2>&1 ||
        fail "$cmd after the pairs failed: $(grep -a 'rror' "$cmd.later.out" | tail -1)"
    state "w_$cmd" | cmp -s - "ref_${cmd}_a.state" || fail "$cmd after the pairs did not place its outputs"
    [ -z "$(leftovers "w_$cmd")" ] || fail "$cmd after the pairs left $(leftovers "w_$cmd")"
done
finish
