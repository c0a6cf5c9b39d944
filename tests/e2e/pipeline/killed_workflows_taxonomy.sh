# easy-taxonomy killed at every file operation of its run over the four
# outputs of another query set, and on a full disk: the taxonomy step is done
# only with both its results, and the four outputs are put in place together
# (killed_workflows.inc).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"
. "$HERE/../taxonomy/taxdb.bash"

# The target and taxonomy of the taxonomy workflow tests; the older outputs
# are those of other domains.
example_taxdb
awk '/^>/ { n++ } n == 2 || n == 3 || n == 7' "$QUELMO_FIXTURES/../../examples/example.fa" > q2.fa
FAST="-k 5 --alph-size 8 -s 7.5 --threads 1"
OLDER="$QUELMO easy-taxonomy $T/q2.fa $T/tdb tx tmp $FAST"
NEWER="$QUELMO easy-taxonomy $T/q.fa $T/tdb tx tmp $FAST"
OUTS="tx_lca.tsv tx_report tx_tophit_report tx_tophit_aln"
wf_prepare
wf_kills

# A full disk that stops the last output: the top-hit alignments with both
# sequences are the largest file of a run of 201 queries (more than the 32 KiB
# limit; the script and the query database are less).
for i in $(seq 67); do cat q.fa; done | awk '/^>/ { n++; print ">c" n "_" substr($0, 2); next } { print }' > q201.fa
NEWER="$QUELMO easy-taxonomy $T/q201.fa $T/tdb tx tmp $FAST --format-output query,target,qseq,tseq,evalue"
wf_prepare
wf_full_disk 32 "convertalis died"
finish
