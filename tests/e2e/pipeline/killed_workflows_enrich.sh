# enrich and linsearch killed at every file operation of their run and
# rerun, and on a full disk (killed_workflows.inc): queries searched against
# target profiles, their hits expanded onto the profiles' members, in two
# iterations; the k-mer search of a protein target into a database. A
# finished output is refused, as always.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_profiles

OUTS="" DBS="res" OLDER=""
NEWER="$QUELMO enrich $T/qdb $T/tdb $T/tprof $T/tres res tmp -k 5 --num-iterations 2 --threads 1"
wf_prepare
# The inner sliced search is killed in the rows of killed_workflows_slices.
wf_step_kills . '/slice_tmp/'

awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$PROTEINS" > all.fa
awk '/^>/ { n++ } n <= 6' all.fa > q6.fa
awk '/^>/ { n++ } n <= 12' all.fa > t12.fa
for f in q6 t12 all; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
expect_status 0 "$QUELMO" createlinindex t12 tmpi --threads 1
NEWER="$QUELMO linsearch $T/q6 $T/t12 res tmp --threads 1"
wf_prepare
wf_step_kills
# Each of the 248 sequences three times: more than 32 KiB of hits.
for i in 1 2 3; do sed "s/^>/>c${i}_/" all.fa; done > thrice.fa
expect_status 0 "$QUELMO" createdb thrice.fa thrice -v 1
expect_status 0 "$QUELMO" createlinindex thrice tmpi --threads 1
for NEWER in "$QUELMO linsearch $T/thrice $T/thrice res tmp --threads 1" \
    "$QUELMO enrich $T/thrice $T/tdb $T/tprof $T/tres res tmp -k 5 --num-iterations 2 --threads 1"; do
    wf_prepare
    wf_full_disk 32
done
finish
