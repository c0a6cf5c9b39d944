# Workflows killed at every file operation of their clean-up (after their
# outputs are in place, --remove-tmp-files 1), then run again once their
# database outputs were removed (killed_workflows.inc): enrich over three
# iterations, whose running result is merged in place under the marks of
# each iteration; the nucleotide search, whose pieces link to the strands
# they were cut from (also run again after a clean-up that was not
# stopped); and the nucleotide easy-search. Each rerun gives the output of
# a run that was never stopped.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_profiles
OUTS="" DBS="res" OLDER=""
# The last iteration keeps hits by a looser e-value: its merge changes the
# running result.
NEWER="$QUELMO enrich $T/qdb $T/tdb $T/tprof $T/tres res tmp -k 5 --e-profile 1e-40 -e 0.01 --threads 1 --remove-tmp-files 1"
wf_prepare
wf_cleanup_kills

awk '/^>/ { if (s != "") print s; print; s = ""; next } { s = s $0 } END { print s }' "$DNA" | head -12 > dna.fa
awk '/^>/ { n++ } n <= 3' dna.fa > dq.fa
for f in dna dq; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
# Sequences of 800 bases: four pieces each.
NEWER="$QUELMO search $T/dq $T/dna res tmp --search-type 3 -k 12 --max-seq-len 500 --threads 1 --remove-tmp-files 1"
wf_prepare
wf_again
wf_cleanup_kills
OUTS="res.m8" DBS=""
NEWER="$QUELMO easy-search $T/dq.fa $T/dna.fa res.m8 tmp --search-type 3 -k 12 --max-seq-len 500 --threads 1 --remove-tmp-files 1"
wf_prepare
wf_cleanup_kills
finish
