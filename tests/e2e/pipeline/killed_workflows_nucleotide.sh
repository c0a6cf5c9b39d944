# The nucleotide and the translated search and the nucleotide clustering
# killed at every file operation of their run and rerun, and on a full disk
# (killed_workflows.inc), into a database (a finished one is refused, as
# always), the steps that cut, frame or translate the nucleotide sequences
# too.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_proteins
awk '/^>/ { n++ } n <= 12' seqs.fa > t12.fa
awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$DNA" > dnaall.fa
head -12 dnaall.fa > dna.fa
awk '/^>/ { n++ } n <= 3' dna.fa > dq.fa
for f in t12 all dna dq dnaall; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
FAST="-k 5 --alph-size 8 --threads 1"

OUTS="" DBS="res" OLDER=""
for NEWER in "$QUELMO search $T/dq $T/dna res tmp --search-type 3 -k 12 --threads 1" \
    "$QUELMO search $T/dq $T/t12 res tmp --search-type 2 $FAST"; do
    wf_prepare
    wf_step_kills
done
# All 41 nucleotide sequences (three times over for the translated search):
# more than 32 KiB.
for i in 1 2 3; do sed "s/^>/>c${i}_/" dnaall.fa; done > dnathrice.fa
expect_status 0 "$QUELMO" createdb dnathrice.fa dnathrice -v 1
for NEWER in "$QUELMO search $T/dnaall $T/dnaall res tmp --search-type 3 -k 12 --threads 1" \
    "$QUELMO search $T/dnathrice $T/all res tmp --search-type 2 $FAST"; do
    wf_prepare
    wf_full_disk 32
done
DBS="clu"
NEWER="$QUELMO cluster $T/dna clu tmp -k 12 --threads 1"
wf_prepare
wf_step_kills
# Both strands of all 41 sequences are more than 32 KiB.
NEWER="$QUELMO cluster $T/dnaall clu tmp -k 12 --threads 1"
wf_prepare
wf_full_disk 32
finish
