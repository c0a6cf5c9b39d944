# The protein search workflows killed at every file operation of their run
# and rerun, and on a full disk (killed_workflows.inc): easy-search in
# several sensitivity steps over the table of another query set; search
# with profile iterations and map into a database (a finished one is
# refused, as always).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_proteins
awk '/^>/ { n++ } n <= 6' seqs.fa > q6.fa
awk '/^>/ { n++ } n <= 12' seqs.fa > t12.fa
awk '/^>/ { n++ } n > 14' seqs.fa > other.fa
for f in q6 t12 all; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
FAST="-k 5 --alph-size 8 --threads 1"

# Three steps: the queries without a hit at sensitivity 1 are searched again
# at 4 and at 7, and the steps' results merged.
STEPS="--start-sens 1 --sens-steps 3 -s 7"
OLDER="$QUELMO easy-search $T/other.fa $T/t12.fa res.m8 tmp $FAST $STEPS"
NEWER="$QUELMO easy-search $T/q6.fa $T/t12.fa res.m8 tmp $FAST $STEPS"
OUTS="res.m8" DBS=""
wf_prepare
wf_step_kills
# The table with both sequences of each hit is more than 32 KiB.
NEWER="$QUELMO easy-search $T/all.fa $T/all.fa res.m8 tmp $FAST $STEPS --format-output query,target,qseq,tseq"
wf_prepare
wf_full_disk 32 "Convert Alignments died"

# Into a database: no older output. The profiles of the second iteration
# are searched with the full alphabet whatever --alph-size says.
OUTS="" DBS="res" OLDER=""
for NEWER in "$QUELMO search $T/q6 $T/t12 res tmp $FAST --num-iterations 2" \
    "$QUELMO map $T/q6 $T/t12 res tmp --threads 1"; do
    wf_prepare
    wf_step_kills
done
# All 248 proteins (three times over for map): more than 32 KiB.
for i in 1 2 3; do sed "s/^>/>c${i}_/" all.fa; done > thrice.fa
expect_status 0 "$QUELMO" createdb thrice.fa thrice -v 1
for NEWER in "$QUELMO search $T/all $T/all res tmp -k 5 --threads 1 --num-iterations 2" \
    "$QUELMO map $T/thrice $T/thrice res tmp --threads 1"; do
    wf_prepare
    wf_full_disk 32
done
finish
