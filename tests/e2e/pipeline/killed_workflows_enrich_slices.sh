# enrich over three iterations, its first search in two slices (a disk
# allowance of 2000 bytes; the last iteration keeps hits by a looser e-value,
# so that its merge changes the running result), killed at file operations
# of its run and rerun
# (killed_workflows.inc; the scripts' own writes counted too): every
# operation of the sliced search's own steps and of enrich's in-place
# replacements (subtraction, expansion, merge into the running result) and
# of its result, and 60 more spread over the run; then the run again after
# its output was removed.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_profiles
NEWER="$QUELMO enrich $T/qdb $T/tdb $T/tprof $T/tres res tmp -k 5 --e-profile 1e-40 -e 0.01 --threads 1 --disk-space-limit 2000B"
wf_slices 2 "$WF_SLICE_OPS\|$WF_ENRICH_OPS"
finish
