# clusterupdate --recover-deleted killed at file operations of its run and
# rerun (killed_workflows.inc; the script's own writes counted too): a
# release without one sequence and with two new ones, the deleted one kept
# under a new key. Every operation on the files of the recovery (its
# mapping, the joined release and its headers) and in the inner search, and 60 more spread over the run; then the run again
# after its outputs were removed.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"
export KILLSHIM_WRITES=1

wf_proteins
FAST="-k 5 --alph-size 8 --threads 1"
awk '/^>/ { n++ } n <= 10' seqs.fa > old.fa
awk '/^>/ { n++ } n > 1 && n <= 12' seqs.fa > new.fa
for f in old new; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
# shellcheck disable=SC2086
expect_status 0 "$QUELMO" cluster old oldclu tmpo $FAST

OUTS="" DBS="newmapped newmapped_h newclu" OLDER=""
NEWER="$QUELMO clusterupdate $T/old $T/new $T/oldclu newmapped newclu tmp $FAST --recover-deleted 1"
wf_prepare
# The recovered sequence is in the renumbered release and in a cluster.
[ "$(wc -l < ref/newmapped.index)" -eq 12 ] || fail "the renumbered release has $(wc -l < ref/newmapped.index) sequences, not 12"
"$QUELMO" createtsv ref/newmapped ref/newmapped ref/newclu ref.tsv -v 1 || fail "createtsv of the updated clustering failed"
[ "$(cut -f2 ref.tsv | sort -u | wc -l)" -eq 12 ] || fail "the updated clustering does not hold the 12 sequences"
wf_spread_kills 60 'removedMapping\|mappingSeqs\|withOld\|/search/'
wf_again
finish
