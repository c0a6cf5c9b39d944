# easy-cluster killed at every file operation of its run over the three
# outputs of another input, and on a full disk: the three outputs are put in
# place together (killed_workflows.inc).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_proteins
# One clustering step: the cascade's inner steps are steps like any other.
FAST="-k 5 --alph-size 8 --threads 1 --single-step-clustering 1"
OLDER="$QUELMO easy-cluster $T/b.fa c tmp $FAST"
NEWER="$QUELMO easy-cluster $T/a.fa c tmp $FAST"
OUTS="c_all_seqs.fasta c_rep_seq.fasta c_cluster.tsv"
wf_prepare
wf_kills
# The run directory on another file system (/dev/shm is a tmpfs): the
# outputs are staged as copies; killed at each operation of their placement.
OTHER=$(mktemp -d /dev/shm/quelmo-e2e.XXXXXX 2>/dev/null) || OTHER=
trap 'rm -rf "$T" ${OTHER:+"$OTHER"}' EXIT
if [ -z "$OTHER" ] || [ "$(stat -c %d "$OTHER")" = "$(stat -c %d "$T")" ]; then
    echo "SKIP: no second file system in /dev/shm for the rows with the run directory there"
else
    ELSEWHERE=$OTHER
    wf_prepare
    wf_kills ' c_'
    ELSEWHERE=
fi

# A full disk: every file of the run over 32 KiB (the script is not) is
# cut, with all 248 sequences as the input.
NEWER="$QUELMO easy-cluster $T/all.fa c tmp $FAST"
wf_prepare
wf_full_disk 32
finish
