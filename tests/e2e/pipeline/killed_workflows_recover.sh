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

wf_release
FAST="-k 5 --alph-size 8 --threads 1"

OUTS="" DBS="newmapped newmapped_h newclu" OLDER=""
NEWER="$QUELMO clusterupdate $T/old $T/new $T/oldclu newmapped newclu tmp $FAST --recover-deleted 1"
wf_prepare
# The recovered sequence is in the renumbered release and in a cluster.
n=$(wc -l < ref/newmapped.index)
[ "$n" -eq 12 ] || fail "the renumbered release has $n sequences, not 12"
"$QUELMO" createtsv ref/newmapped ref/newmapped ref/newclu ref.tsv -v 1 || fail "createtsv of the updated clustering failed"
[ "$(cut -f2 ref.tsv | sort -u | wc -l)" -eq 12 ] || fail "the updated clustering does not hold the 12 sequences"
wf_spread_kills 60 'removedMapping\|mappingSeqs\|withOld\|/search/'
wf_again
finish
