# search runs prefilter and align under the search defaults and writes what
# the two modules write by hand; the exhaustive mode aligns every pair; a run
# killed after its prefilter step resumes with the alignment only and ends
# with the same result as an uninterrupted run.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db -v 1

expect_status 0 "$QUELMO" search db db res tmp --threads 4
check_alns res db db
expect_status 0 "$QUELMO" prefilter db db pref -s 5.7 --spaced-kmer-mode 1 --threads 4
expect_status 0 "$QUELMO" align db db pref aln --alignment-mode 2 -e 0.001 --threads 4
same_db res aln
# The same result with one thread.
expect_status 0 "$QUELMO" search db db res1 tmp --threads 1
same_db res res1

# Ungapped alignment rescoring and the exhaustive prefilter mode.
expect_status 0 "$QUELMO" search db db resUngapped tmp --alignment-mode 4
check_db resUngapped 5
expect_status 0 "$QUELMO" search db db resAll tmp --prefilter-mode 2 -e 10000 --remove-tmp-files 1
check_alns resAll db db
n=$(wc -l < db.index)
awk -F'\t' '$3 > 1' resAll.index | wc -l | grep -qx "$n" || fail "the exhaustive mode left a query without hits"
ls "$(run_dir tmp)" | grep -q -e '^pref_0' -e '^blastp.sh$' && fail "--remove-tmp-files 1 left the prefilter result or the script"

# Refusals of the search mode.
expect_status 0 "$QUELMO" createdb "$DNA" ndb -v 1
expect_status 1 "$QUELMO" search ndb ndb nres tmp
expect_contains out "It is unclear from the input if a translated or nucleotide search should be performed"
expect_status 1 "$QUELMO" search ndb ndb nres tmp --search-type 1
expect_contains err "--search-type 1 (amino acid) can not used in combination with a nucleotide database"
expect_status 1 "$QUELMO" search db db sres tmp --start-sens 8 -s 7.5 --sens-steps 2
expect_contains err "--start-sens can not be greater than -s"

# Resume: the run is killed when its alignment step starts.
: > "$STEP_LOG"
KILL_AT=align expect_status 137 "$QUELMO" search db db resumed tmpr --mpi-runner "$RUNNER_OPT"
wait_unlocked "$(run_dir tmpr)"
[ ! -e resumed.dbtype ] || fail "the killed run wrote its result"
[ -f "$(run_dir tmpr)/pref_0.dbtype" ] || fail "the prefilter step did not finish before the kill"
: > "$STEP_LOG"
expect_status 0 "$QUELMO" search db db resumed tmpr --mpi-runner "$RUNNER_OPT"
[ "$(cat "$STEP_LOG")" = align ] || fail "the rerun ran '$(tr '\n' ' ' < "$STEP_LOG")' instead of only align"
same_db res resumed
finish
