# The protein search workflows killed at every file operation of their run
# and rerun, and on a full disk (killed_workflows.inc): easy-search in
# several sensitivity steps over the table of another query set; search
# with profile iterations and map into a database (a finished one is
# refused, as always).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_proteins
awk '/^>/ { n++ } n <= 6' seqs.fa > q6.fa
awk '/^>/ { n++ } n <= 12' seqs.fa > t12.fa
awk '/^>/ { n++ } n > 14' seqs.fa > other.fa
for f in q6 t12 all; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
FAST="-k 5 --alph-size 8 --threads 1"

# Three steps: the queries without a hit at sensitivity 1 are searched again
# at 4 and at 7, and the steps' results merged.
STEPS="--start-sens 1 --sens-steps 3 -s 7"
OLDER="$QUELMO easy-search $T/other.fa $T/t12.fa res.m8 tmp $FAST $STEPS"
NEWER="$QUELMO easy-search $T/q6.fa $T/t12.fa res.m8 tmp $FAST $STEPS"
OUTS="res.m8" DBS=""
wf_prepare
wf_step_kills
# Killed while the clean-up removes the nested search's run folder: no run
# folder is left with files of its run but without its hash record. The
# rerun names its nested folder by the times of the inputs it makes anew, to
# the second: within the same second it computed that folder's name and was
# refused for good.
orphan_run_dirs() {
    find "$1" -regextype posix-extended -type d -regex '.*/[0-9]{8,}' ! -path '*.removing/*' | while read -r d; do
        [ -e "$d/.hash" ] || [ -z "$(ls -A "$d" | grep -vx '\.hash\.new')" ] || echo "$d"
    done
}
cleanup_trial() {
    w="$T/c$1"
    wf_copy_older "$w"
    # shellcheck disable=SC2086
    killed_at "$1" "$w" $NEWER
    left=$(orphan_run_dirs "$w/tmp")
    [ -z "$left" ] || fail "'$NEWER' stopped at operation $1 left a run folder without its hash record: $left"
    wf_rerun_finishes "$w" "a kill at operation $1"
}
# The removal works inside the folder, on names without a path (so do the
# placing of the table and the links named latest).
awk '$3 !~ /\// { print $1 }' "$T/ref.ops" > "$T/cleanup.points"
grep -q ' unlink \.hash$' "$T/ref.ops" || fail "'$NEWER' removed no nested run folder: the rows show nothing"
# shellcheck disable=SC2046
trials cleanup_trial $(cat "$T/cleanup.points")
# The table with both sequences of each hit is more than 32 KiB.
NEWER="$QUELMO easy-search $T/all.fa $T/all.fa res.m8 tmp $FAST $STEPS --format-output query,target,qseq,tseq"
wf_prepare
wf_full_disk 32 "Convert Alignments died"

# Into a database: no older output. The profiles of the second iteration
# are searched with the full alphabet whatever --alph-size says.
OUTS="" DBS="res" OLDER=""
for NEWER in "$QUELMO search $T/q6 $T/t12 res tmp $FAST --num-iterations 2" \
    "$QUELMO map $T/q6 $T/t12 res tmp --threads 1"; do
    wf_prepare
    wf_step_kills
done
# All 248 proteins (three times over for map): more than 32 KiB.
for i in 1 2 3; do sed "s/^>/>c${i}_/" all.fa; done > thrice.fa
expect_status 0 "$QUELMO" createdb thrice.fa thrice -v 1
for NEWER in "$QUELMO search $T/all $T/all res tmp -k 5 --threads 1 --num-iterations 2" \
    "$QUELMO map $T/thrice $T/thrice res tmp --threads 1"; do
    wf_prepare
    wf_full_disk 32
done
finish
