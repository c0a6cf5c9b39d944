# Two runs writing one set of flat outputs at once (easy-cluster and
# easy-tessaly of two inputs into one prefix, each with a run folder of its
# own; started together, nothing waits on time): each run ends with the whole
# set of one input in place, or the loser stops with the lock message and
# leaves nothing; afterwards nothing is left beside the outputs and a later
# run always works.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/workflow.inc"

awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$PROTEINS" > all.fa
awk '/^>/ { n++ } n <= 10' all.fa > a.fa
awk '/^>/ { n++ } n > 10 && n <= 24' all.fa > b.fa
OUTS="c_all_seqs.fasta c_rep_seq.fasta c_cluster.tsv"
BUSY="is being written by another process"

# state DIR: the checksums of the set, "absent" for a missing output.
state() { for o in $OUTS; do if [ -e "$1/$o" ]; then md5sum < "$1/$o"; else echo absent; fi; done; }
leftovers() { (cd "$1" && ls -d ./*.lock ./*.unfinished* 2>/dev/null | tr '\n' ' '); }

# opts COMMAND: the options of each workflow.
opts() {
    case "$1" in
    easy-cluster) echo "-k 5 --alph-size 8 --threads 1 --single-step-clustering 1" ;;
    *) echo "--threads 1" ;;
    esac
}

for cmd in easy-cluster easy-tessaly; do
    for in in a b; do
        mkdir "ref_${cmd}_$in"
        # shellcheck disable=SC2046
        (cd "ref_${cmd}_$in" && "$QUELMO" "$cmd" "$T/$in.fa" c tmp $(opts "$cmd")) >/dev/null 2>&1 ||
            fail "$cmd of $in.fa alone failed"
        state "ref_${cmd}_$in" > "ref_${cmd}_$in.state"
    done
    cmp -s "ref_${cmd}_a.state" "ref_${cmd}_b.state" && fail "$cmd gives the same outputs for both inputs"
    mkdir "w_$cmd"
    for round in 1 2 3; do
        for in in a b; do
            # shellcheck disable=SC2046
            (cd "w_$cmd" && exec "$QUELMO" "$cmd" "$T/$in.fa" c "tmp_${in}_$round" $(opts "$cmd")) \
                > "$cmd.$round.$in.out" 2>&1 &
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
                    fail "$cmd round $round: the run of $in.fa that lost left $(ls -A "w_$cmd/tmp_${in}_$round" | tr '\n' ' ')"
            else
                fail "$cmd round $round: the run of $in.fa ended $rc: $(grep -a 'rror' "$cmd.$round.$in.out" | tail -1)"
            fi
        done
        [ "$won" -eq 1 ] || fail "$cmd round $round: neither run finished"
        state "w_$cmd" > "w_$cmd.state"
        cmp -s "w_$cmd.state" "ref_${cmd}_a.state" || cmp -s "w_$cmd.state" "ref_${cmd}_b.state" ||
            fail "$cmd round $round: the outputs are not the set of one input"
        [ -z "$(leftovers "w_$cmd")" ] || fail "$cmd round $round left $(leftovers "w_$cmd")"
    done
    # A later run is not blocked by anything the pairs left.
    # shellcheck disable=SC2046
    (cd "w_$cmd" && "$QUELMO" "$cmd" "$T/a.fa" c tmp_later $(opts "$cmd")) > "$cmd.later.out" 2>&1 ||
        fail "$cmd after the pairs failed: $(grep -a 'rror' "$cmd.later.out" | tail -1)"
    state "w_$cmd" | cmp -s - "ref_${cmd}_a.state" || fail "$cmd after the pairs did not place its outputs"
    [ -z "$(leftovers "w_$cmd")" ] || fail "$cmd after the pairs left $(leftovers "w_$cmd")"
done
finish
