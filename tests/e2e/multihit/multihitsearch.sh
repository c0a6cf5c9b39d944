# multihitsearch: one entry per query set holding, for each of its members,
# the best hit in every target set; query set 0 (domains 1 and 5) finds the
# target sets 0 and 1, query set 1 (domain 4) set 1, nobody the unrelated set
# 2; two target ORFs of one set hit by the same member count once; a run
# killed in the nested search's alignment resumes with that step and gives
# the same result; --remove-tmp-files leaves no intermediate.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"
. "$HERE/multihit.inc"
make_genomes
expect_status 0 "$QUELMO" multihitdb q0.fa q1.fa qdb tmp --threads 2
expect_status 0 "$QUELMO" multihitdb t0.fa t1.fa t2.fa tdb tmp --threads 2

expect_status 0 "$QUELMO" multihitsearch qdb tdb res tmp --threads 2
check_db res 5
entries tdb_member_to_set > t_m2s
entries qdb_member_to_set > q_m2s
# "query set TAB target set" of the hits with an e-value below 1e-5.
sets_hit() {
    entries "$1" | awk 'NR == FNR { set[$1] = $2; next } $5 < 1e-5 { print $1 "\t" set[$2] }' t_m2s - | sort -u
}
printf '0\t0\n0\t1\n1\t1\n' > want_sets
sets_hit res > got_sets
expect_same want_sets got_sets
[ "$(cut -f 1 res.index | sort -n | tr '\n' ' ')" = "0 1 " ] || fail "result keys: $(cut -f 1 res.index | tr '\n' ' ')"

# The result is the per-member best hits gathered by query set.
run=$(run_dir tmp)
entries "$run/aggregate" | awk 'NR == FNR { set[$1] = $2; next } { print set[$1] "\t" $0 }' q_m2s - | cut -f 1,3- |
    sort > want_lines
entries res | sort > got_lines
expect_same want_lines got_lines
# Per query member every target set once, though tb holds two copies of domain 5.
dups=$(entries "$run/aggregate" | awk 'NR == FNR { set[$1] = $2; next } { print $1 "\t" set[$2] }' t_m2s - | sort | uniq -d)
[ -z "$dups" ] || fail "target sets counted twice for one member: $dups"

# Resume: killed when the nested search starts its alignment.
: > "$STEP_LOG"
KILL_AT=align expect_status 1 "$QUELMO" multihitsearch qdb tdb resumed tmpr --threads 2 --mpi-runner "$RUNNER_OPT"
expect_contains out "Error: search failed"
wait_unlocked "$(run_dir tmpr)"
[ ! -e resumed.index ] || fail "the killed run wrote its result"
: > "$STEP_LOG"
expect_status 0 "$QUELMO" multihitsearch qdb tdb resumed tmpr --threads 2 --mpi-runner "$RUNNER_OPT"
[ "$(tr '\n' ' ' < "$STEP_LOG")" = "align " ] || fail "the rerun ran '$(tr '\n' ' ' < "$STEP_LOG")' instead of only align"
# swapdb leaves the member order inside a set open, and so the line order.
entries resumed | sort > got_resumed
expect_same got_lines got_resumed

expect_status 0 "$QUELMO" multihitsearch qdb tdb clean tmpc --threads 2 --remove-tmp-files 1
entries clean | sort > got_clean
expect_same got_lines got_clean
left=$(ls "$(run_dir tmpc)")
[ -z "$left" ] || fail "left in the run directory: $(echo "$left" | tr '\n' ' ')"

expect_status 1 "$QUELMO" multihitsearch qdb nothere none tmp
expect_contains err "Input nothere does not exist"
finish
