# The exhaustive search of target profiles in slices killed at file
# operations of its run and rerun (killed_workflows.inc; the scripts' own
# writes counted too): on its own in two slices (a disk allowance of 2000
# bytes), at every operation; through enrich in one, at every operation of
# the sliced search's own steps and 60 more spread over the run. Then each
# run again after its output was removed. Two slices through enrich, over its iterations, in
# killed_workflows_enrich_slices.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_profiles
NEWER="$QUELMO search $T/qdb $T/tprof res tmp -k 5 --threads 1 --exhaustive-search 1 --disk-space-limit 2000B"
wf_slices 2 "$WF_SLICE_OPS"
NEWER="$QUELMO enrich $T/qdb $T/tdb $T/tprof $T/tres res tmp -k 5 --threads 1"
wf_slices 1 "$WF_SLICE_STEPS"
finish
