# cluster of a nucleotide database: tessaly removes redundancy, the
# representatives are searched against themselves on both strands, pairs the
# ungapped step rejects get a gapped alignment, and both clusterings merge.
# The reverse-complement copy with a 12-base deletion joins its family only
# through a gapped alignment on the reverse strand; with --alignment-mode 4
# (ungapped only) it stays alone. A run killed after the ungapped step
# resumes without redoing it. Short k-mers (-k 11) keep the prefilter small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/cluster/nucl_cluster.fa" ndb -v 1

# clusters CLU: one line per cluster, its members sorted and joined by blanks.
clusters() {
    "$QUELMO" createtsv ndb ndb "$1" "$1.tsv" -v 1 || fail "createtsv of $1 failed"
    awk '{ m[$1] = m[$1] " " $2 } END { for (r in m) print m[r] }' "$1.tsv" \
        | while read -r line; do printf '%s\n' $line | sort | paste -sd ' '; done | sort
}

expect_status 0 "$QUELMO" cluster ndb clu tmp -k 11
printf 'a1 a2 a_del a_rc\nb1 b2\n' > want.txt
clusters clu > got.txt
expect_same want.txt got.txt
run=$(run_dir tmp)
awk '$3 > 1' "$run/aln_gapped.index" | grep -q . || fail "no pair needed the gapped alignment"

expect_status 0 "$QUELMO" cluster ndb ungapped tmp4 -k 11 --alignment-mode 4 --remove-tmp-files 1
printf 'a1 a2 a_del\na_rc\nb1 b2\n' > want4.txt
clusters ungapped > got4.txt
expect_same want4.txt got4.txt
find tmp4 -name 'aln_ungapped*' -o -name 'pref_subtract*' -o -name 'aln_gapped*' | grep -q . \
    && fail "--alignment-mode 4 made the ungapped/gapped split"
left=$(find tmp4 -name '*.dbtype' | head -3)
[ -z "$left" ] || fail "intermediate databases left with --remove-tmp-files 1: $left"

# Resume: killed when the step after the ungapped alignment starts.
: > "$STEP_LOG"
KILL_AT=subtractdbs expect_status 137 "$QUELMO" cluster ndb resumed tmpr -k 11 --mpi-runner "$RUNNER_OPT"
run=$(run_dir tmpr)
wait_unlocked "$run"
[ -f "$run/aln_ungapped.dbtype" ] || fail "the ungapped step did not finish before the kill"
: > "$STEP_LOG"
expect_status 0 "$QUELMO" cluster ndb resumed tmpr -k 11 --mpi-runner "$RUNNER_OPT"
grep -qx rescorediagonal "$STEP_LOG" && fail "the rerun repeated the ungapped step"
grep -qx align "$STEP_LOG" || fail "the rerun did not run the gapped alignment"
same_db clu resumed
finish
