# cluster into a database killed at every file operation of its run and
# rerun, and on a full disk (killed_workflows.inc): the cascade in two steps
# with the reassignment of members.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_proteins
for f in seqs all; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
FAST="-k 5 --alph-size 8 --threads 1"

OUTS="" DBS="clu" OLDER=""
NEWER="$QUELMO cluster $T/seqs clu tmp $FAST --cluster-steps 2 --cluster-reassign 1"
wf_prepare
wf_step_kills
# Each of the 248 sequences three times, the copies a little changed (not
# redundant): more than 32 KiB of hits.
for i in 1 2 3; do
    awk -v i="$i" '/^>/ { print ">c" i "_" substr($0, 2); next }
        { s = ""; for (j = 1; j <= length($0); j++) s = s (j % (6 + i) ? substr($0, j, 1) : "W"); print s }' all.fa
done > thrice.fa
expect_status 0 "$QUELMO" createdb thrice.fa thrice -v 1
NEWER="$QUELMO cluster $T/thrice clu tmp $FAST --cluster-steps 2 --cluster-reassign 1"
wf_prepare
wf_full_disk 32
finish
