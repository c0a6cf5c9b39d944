# easy-tessaly killed at every file operation of its run over the three
# outputs of another input, and on a full disk (killed_workflows.inc).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_proteins
OLDER="$QUELMO easy-tessaly $T/b.fa c tmp --threads 1"
NEWER="$QUELMO easy-tessaly $T/a.fa c tmp --threads 1"
OUTS="c_all_seqs.fasta c_rep_seq.fasta c_cluster.tsv"
wf_prepare
wf_kills
# A full disk: every file of the run over 32 KiB (the script is not) is
# cut, with all 248 sequences as the input.
NEWER="$QUELMO easy-tessaly $T/all.fa c tmp --threads 1"
wf_prepare
wf_full_disk 32
finish
