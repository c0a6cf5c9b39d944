# The iterative profile search (--num-iterations) finds every hit of the
# one-pass search and more; the stepwise search (--sens-steps) gives every
# query a hit, and a query found in an early step is not searched again.
# Short k-mers (-k 5) keep the prefilter tables small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/scope_small.fa" seqs -v 1
# pairs DB: "query target" of every hit.
pairs() { dump "$1" | awk '/^== / { q = $2; next } { print q, $1 }' | sort -u; }

# With a reduced alphabet the profiles of the second iteration are searched
# with the full one (a reduced alphabet crashed their prefilter).
for alphabet in "" "--alph-size 8"; do
    rm -rf one one.* iter iter.* tmp
    expect_status 0 "$QUELMO" search seqs seqs one tmp -k 5 $alphabet
    expect_status 0 "$QUELMO" search seqs seqs iter tmp -k 5 --num-iterations 2 --remove-tmp-files 1 $alphabet
    check_db iter 5
    pairs one > one.pairs
    pairs iter > iter.pairs
    missing=$(comm -23 one.pairs iter.pairs | head -3)
    [ -z "$missing" ] || fail "the iterative search ($alphabet) lost hits of the one-pass search: $missing"
    [ "$(wc -l < iter.pairs)" -gt "$(wc -l < one.pairs)" ] || fail "the second iteration ($alphabet) found nothing new"
    ls "$(run_dir tmp)" | grep -q -e '^profile_0' -e '^pref_0' && fail "--remove-tmp-files 1 left iteration databases"
done

expect_status 0 "$QUELMO" search seqs seqs steps tmp -k 5 --start-sens 1 --sens-steps 3 -s 5
check_db steps 5
n=$(wc -l < seqs.index)
[ "$(awk -F'\t' '$3 > 1' steps.index | wc -l)" -eq "$n" ] || fail "a query of the stepwise search has no hit"
finish
