# clusterupdate killed at every file operation of its run and rerun, and on
# a full disk (killed_workflows.inc): a release without one sequence and with
# two new ones. Its inner search and cluster runs are killed in the rows of
# those workflows; its createsubdb steps are left out: a rerun over their
# own link output is not mended yet.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_release
FAST="-k 5 --alph-size 8 --threads 1"

OUTS="" DBS="newmapped newclu" OLDER=""
NEWER="$QUELMO clusterupdate $T/old $T/new $T/oldclu newmapped newclu tmp $FAST"
wf_prepare
wf_step_kills . '/search/\|/cluster/'
# The 248 sequences and a copy of each under another name: the renumbered
# release, an output, is more than 32 KiB.
{ cat all.fa; sed 's/^>/>copy_/' all.fa; } > twice.fa
for f in all twice; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
# shellcheck disable=SC2086
expect_status 0 "$QUELMO" cluster all allclu tmpo $FAST
NEWER="$QUELMO clusterupdate $T/all $T/twice $T/allclu newmapped newclu tmp $FAST"
wf_prepare
wf_full_disk 32
finish
