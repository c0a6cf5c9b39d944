# multihitsearch killed at each file operation of its run (the nested search
# and its steps included; no timing) over the older result of other target
# sets: after each kill the result is the older or the newer one whole, or
# marked; the rerun in the same run directory finishes with the newer result
# and leaves no mark, however far the killed run got with a step's output.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"
. "$HERE/../pipeline/kill.inc"
. "$HERE/multihit.inc"
require_killshim
make_genomes
expect_status 0 "$QUELMO" multihitdb q0.fa q1.fa qdb tmpq --threads 1
expect_status 0 "$QUELMO" multihitdb t0.fa t1.fa t2.fa tdb tmpt --threads 1
expect_status 0 "$QUELMO" multihitdb t1.fa sdb tmps --threads 1

# The state of a result: its lines by key (the member order inside a set is
# left open), with its type word.
state() { { entries "$1" | sort; md5sum < "$1.dbtype"; } 2>&1; }

mkdir older ref
(cd older && "$QUELMO" multihitsearch "$T/qdb" "$T/sdb" res tmp --threads 1) >/dev/null 2>&1 ||
    fail "the older search failed"
rm -rf older/tmp
state older/res > .older
NEWER="$QUELMO multihitsearch $T/qdb $T/tdb res tmp --threads 1"
cp -a older/. ref/
# shellcheck disable=SC2086
ops_of "$T/ref" $NEWER
state ref/res > .newer
cmp -s .older .newer && fail "the older and the newer result are the same: the rows show nothing"

trial() {
    w="$T/k$1"
    cp -a "$T/older" "$w"
    # shellcheck disable=SC2086
    killed_at "$1" "$w" $NEWER
    if [ -e "$w/res.unfinished.replacing" ]; then
        refused "$w" "$QUELMO" createtsv "$T/qdb" "$T/tdb" res res.tsv
    else
        state "$w/res" > "$w.state"
        cmp -s "$w.state" "$T/.older" || cmp -s "$w.state" "$T/.newer" ||
            fail "multihitsearch stopped at operation $1 left a result that is neither whole one"
    fi
    [ ! -L "$w/tmp/latest" ] || wait_unlocked "$(run_dir "$w/tmp")"
    # shellcheck disable=SC2086
    (cd "$w" && $NEWER) > "$w.out" 2>&1 ||
        { fail "rerun of multihitsearch stopped at operation $1 failed: $(grep -a 'rror' "$w.out" | tail -1)"; return; }
    state "$w/res" | cmp -s - "$T/.newer" || fail "rerun of multihitsearch stopped at operation $1 did not give the newer result"
    no_marks "$w" "$(run_dir "$w/tmp")"
}
# shellcheck disable=SC2046
trials trial $(kill_points ref.ops)
finish
