# Sequences against an expandable profile database (profiles with their member
# alignments in prof_aln and member sequences in prof_seq) with
# --num-iterations: the first iteration is an exhaustive search, the later ones
# search the query profiles built by expanding the hits against consensus
# sequences of the target profiles; the result lists the member sequences.
# Every query reaches itself through the profile of its cluster; a second
# iteration keeps every pair of the first and finds more; the consensus
# sequences stay inside the run directory. Short k-mers (-k 5) keep the
# prefilter tables small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

FA="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$FA" seqs -v 1
expect_status 0 "$QUELMO" cluster seqs clu tmpc --min-seq-id 0.3 -k 5 -v 1
expect_status 0 "$QUELMO" align seqs seqs clu prof_aln -a -e 1e10 -v 1
expect_status 0 "$QUELMO" result2profile seqs seqs prof_aln prof -v 1
expect_status 0 "$QUELMO" createdb "$FA" prof_seq -v 1
mkdir lists
ls > lists/before

# pairs RES: sorted "query TAB member" pairs; checks that every query reaches
# itself (an expanded hit carries the identity of its hit on the profile, so
# only the pair is checked).
pairs() {
    "$QUELMO" convertalis seqs prof_seq "$1" "$1.m8" --format-output query,target -v 1 \
        || fail "convertalis of $1 failed"
    awk -F'\t' '$1 == $2 { print $1 }' "$1.m8" | sort -u > "$1.self"
    [ "$(wc -l < "$1.self")" -eq "$(wc -l < seqs.index)" ] || fail "$1: not every query reached itself"
    cut -f1,2 "$1.m8" | sort -u
}

expect_status 0 "$QUELMO" search seqs prof one tmp1 --num-iterations 1 -k 5 --remove-tmp-files 1
check_db one 5
pairs one > one.pairs
left=$(find tmp1 -name '*.dbtype' | head -3)
[ -z "$left" ] || fail "intermediate databases left with --remove-tmp-files 1: $left"

expect_status 0 "$QUELMO" search seqs prof two tmp2 --num-iterations 2 -k 5
check_db two 5
pairs two > two.pairs
[ -z "$(comm -23 one.pairs two.pairs)" ] || fail "the second iteration lost pairs of the first"
[ "$(wc -l < two.pairs)" -gt "$(wc -l < one.pairs)" ] || fail "the second iteration found nothing new"
run=$(run_dir tmp2)
[ -f "$run/target_consensus.dbtype" ] || fail "no consensus database in the run directory"
[ -f "$run/profile_0.dbtype" ] || fail "no query profile was built for the second iteration"
ls | grep -v -e '^one' -e '^two' -e '^tmp[12]$' > lists/after
expect_same lists/before lists/after
finish
