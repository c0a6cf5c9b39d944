# cluster and tessaly on databases: two identical sequences and a different
# one give two clusters; the automatic sensitivity is logged; a finished run is
# not overwritten; a run killed in its first cascaded step resumes without
# redoing the redundancy step and ends with the same clustering; with
# --remove-tmp-files no intermediate database stays. Short k-mers (-k 5)
# keep the prefilter tables small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

SEQ=MKVLAAGIVALLLAAGCSSHHHHHHKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYMKVLAAGIVALLLA
OTHER=PPGGWWYYRRKKDDEECCHHNNQQSSTTPPGGWWYYRRKKDDEECCHHNNQQSSTTPPGGWWYYRRKK
printf '>a\n%s\n>b\n%s\n>c\n%s\n' "$SEQ" "$SEQ" "$OTHER" > p.fa
expect_status 0 "$QUELMO" createdb p.fa pdb -v 1

# two_clusters DB CLU: a and b (identical) share a representative, c is alone.
two_clusters() {
    "$QUELMO" createtsv "$1" "$1" "$2" "$2.tsv" -v 1 || fail "createtsv of $2 failed"
    check_two_clusters "$2.tsv"
}

expect_status 0 "$QUELMO" cluster pdb clu tmp --remove-tmp-files 1 -k 5
two_clusters pdb clu
expect_status 0 "$QUELMO" tessaly pdb lin tmp --remove-tmp-files 1
two_clusters pdb lin
expect_status 0 "$QUELMO" cluster pdb single tmp --single-step-clustering 1 --remove-tmp-files 1 -k 5
two_clusters pdb single
left=$(find tmp -name '*.dbtype' | head -3)
[ -z "$left" ] || fail "intermediate databases left with --remove-tmp-files 1: $left"

expect_status 1 "$QUELMO" cluster pdb clu tmp
expect_contains out "clu.dbtype exists already!"
OMP_PROC_BIND=true expect_status 1 "$QUELMO" tessaly pdb lin2 tmp
expect_contains err "Calling program has OMP_PROC_BIND set in its environment. Please unset OMP_PROC_BIND."

# The sensitivity follows the wanted identity; never below 1.
expect_status 0 "$QUELMO" cluster pdb clu50 tmp --min-seq-id 0.5 -k 5
expect_contains out "Set cluster sensitivity to -s 3.000000"
expect_status 0 "$QUELMO" cluster pdb clu75 tmp --min-seq-id 0.75 -k 5
expect_contains out "Set cluster sensitivity to -s 1.000000"

# Resume: a cascaded clustering killed when its first prefilter step starts.
expect_status 0 "$QUELMO" createdb "$PROTEINS" db -v 1
expect_status 0 "$QUELMO" cluster db whole tmpw --min-seq-id 0.6 -k 5
: > "$STEP_LOG"
KILL_AT=prefilter expect_status 137 "$QUELMO" cluster db resumed tmpr --min-seq-id 0.6 -k 5 --mpi-runner "$RUNNER_OPT"
run=$(run_dir tmpr)
wait_unlocked "$run"
[ -f "$run/clu_redundancy.dbtype" ] || fail "the redundancy step did not finish before the kill"
: > "$STEP_LOG"
expect_status 0 "$QUELMO" cluster db resumed tmpr --min-seq-id 0.6 -k 5 --mpi-runner "$RUNNER_OPT"
grep -qx kmermatcher "$STEP_LOG" && fail "the rerun repeated the redundancy step"
grep -qx prefilter "$STEP_LOG" || fail "the rerun did not run the cascaded steps"
same_db whole resumed
finish
