# The search workflows killed at every file operation of their run and
# rerun, and on a full disk (killed_workflows.inc): easy-search in several
# sensitivity steps over the table of another query set; search with
# profile iterations, map, a nucleotide and a translated search into a
# database (a finished one is refused, as always). The steps that cut,
# frame or translate the nucleotide sequences are left out: they renumber
# their output after it is in place.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_proteins
awk '/^>/ { n++ } n <= 6' seqs.fa > q6.fa
awk '/^>/ { n++ } n <= 12' seqs.fa > t12.fa
awk '/^>/ { n++ } n > 14' seqs.fa > other.fa
awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$DNA" > dnaall.fa
head -12 dnaall.fa > dna.fa
awk '/^>/ { n++ } n <= 3' dna.fa > dq.fa
for f in q6 t12 other all dna dq dnaall; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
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

# Into a database: no older output.
OUTS="" DBS="res" OLDER=""
# (Profiles are searched with the full alphabet.)
for NEWER in "$QUELMO search $T/q6 $T/t12 res tmp -k 5 --threads 1 --num-iterations 2" \
    "$QUELMO map $T/q6 $T/t12 res tmp --threads 1" \
    "$QUELMO search $T/dq $T/dna res tmp --search-type 3 -k 12 --threads 1" \
    "$QUELMO search $T/dq $T/t12 res tmp --search-type 2 $FAST"; do
    wf_prepare
    wf_step_kills . '/query_seqs\|/target_seqs_split\|_orfs_aa'
done
# All 248 proteins (three times over for map), or all 41 nucleotide
# sequences (three times over for the translated search): more than 32 KiB.
for i in 1 2 3; do sed "s/^>/>c${i}_/" all.fa; done > thrice.fa
for i in 1 2 3; do sed "s/^>/>c${i}_/" dnaall.fa; done > dnathrice.fa
for f in thrice dnathrice; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
for NEWER in "$QUELMO search $T/all $T/all res tmp -k 5 --threads 1 --num-iterations 2" \
    "$QUELMO map $T/thrice $T/thrice res tmp --threads 1" \
    "$QUELMO search $T/dnaall $T/dnaall res tmp --search-type 3 -k 12 --threads 1" \
    "$QUELMO search $T/dnathrice $T/all res tmp --search-type 2 $FAST"; do
    wf_prepare
    wf_full_disk 32
done
finish
