# easy-rbh killed at every file operation of its run over the hit table of
# another query set, and on a full disk (killed_workflows.inc).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_proteins
FAST="-k 5 --alph-size 8 --threads 1"
OLDER="$QUELMO easy-rbh $T/b.fa $T/seqs.fa r.m8 tmp $FAST"
NEWER="$QUELMO easy-rbh $T/a.fa $T/seqs.fa r.m8 tmp $FAST"
OUTS="r.m8"
wf_prepare
wf_kills
# A full disk that stops the table: with both sequences it is the largest
# file of a run of all 248 sequences against themselves (more than the 40 KiB
# limit; the script and the databases are less).
NEWER="$QUELMO easy-rbh $T/all.fa $T/all.fa r.m8 tmp $FAST --format-output query,target,qseq,tseq,evalue"
wf_prepare
wf_full_disk 40 "Convert Alignments died"
finish
