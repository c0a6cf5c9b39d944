# cluster into a database killed at every file operation of its run and
# rerun, and on a full disk (killed_workflows.inc): the cascade in two steps
# with the reassignment of members, and the nucleotide clustering. The
# createsubdb steps are left out: a rerun over their own link output is not
# mended yet.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_proteins
awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$DNA" > dnaall.fa
head -12 dnaall.fa > dna.fa
for f in seqs all dna dnaall; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
FAST="-k 5 --alph-size 8 --threads 1"

OUTS="" DBS="clu" OLDER=""
NEWER="$QUELMO cluster $T/seqs clu tmp $FAST --cluster-steps 2 --cluster-reassign 1"
wf_prepare
wf_step_kills . '/input_step'
NEWER="$QUELMO cluster $T/all clu tmp $FAST --cluster-steps 2 --cluster-reassign 1"
wf_prepare
wf_full_disk 32

NEWER="$QUELMO cluster $T/dna clu tmp -k 12 --threads 1"
wf_prepare
wf_step_kills . '/input_step'
# Both strands of all 41 sequences are more than 32 KiB.
NEWER="$QUELMO cluster $T/dnaall clu tmp -k 12 --threads 1"
wf_prepare
wf_full_disk 32
finish
