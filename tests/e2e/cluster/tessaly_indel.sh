# tessaly joins a copy with a three-residue deletion in the middle and four
# substitutions (96% identity over the whole length): the shared k-mers put
# the pair on one diagonal, the Hamming pre-clustering cannot join it (half
# of the diagonal is shifted), and the ungapped filter must keep it for the
# alignment, although only the part before the deletion scores on that
# diagonal. An unrelated sequence stays alone.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

A=MMFPCDVENWCTHCDQQDIDVQCWEIWCWWPCICVFLQFVEWLVGEWWHNEVDWCYHSVQMRWRNLIGIDWLTSMRLYDETQGMFSQCDVWMMNYSWRDDKSDCLWRLPNARNGYESCHLFIPPSDGRPVKFQVKQNPIFDGFIIASWGKLAFQVNYWMFTYCRVPPPPESPCHDHRGEMYCEAWFVENYADHYPFKNYN
B=MMFPCDVENWCTHCDQQDIDSQCWEIWCWWPCICVFLQFVEWLVGEWWHNEVDWCYHSVQERWRNLIGIDWLTSMRLYDETQGMFSQCDVWMMNYSWRDDCLWRLPNARNGYESCHLFIPPSDGRPVKFQVKQNPIFDGFIIASWGKEAFQVNYWMFTYCRVPPPPESPCHDHRGEMSCEAWFVENYADHYPFKNYN
C=RSSLDFEMKSGTAHTNFVATLDKTNGNIVVTMIYHIPIHTSNAAKSKHYNRNNDIEISHMHSYYASNDEPHSGQMDPRPDGGFAFWRFYYSNFVVFAAETFQHHAKHLTIWMKVQFCNRWTQTFVFTTARGYAFGFSYEVCMTTVSEVCI
printf '>a\n%s\n>b\n%s\n>c\n%s\n' "$A" "$B" "$C" > p.fa
expect_status 0 "$QUELMO" createdb p.fa pdb -v 1

for mode in 0 1; do
    expect_status 0 "$QUELMO" tessaly pdb "lin$mode" tmp --cov-mode "$mode" --remove-tmp-files 1
    "$QUELMO" createtsv pdb pdb "lin$mode" "lin$mode.tsv" -v 1 || fail "createtsv failed"
    ra=$(awk '$2 == "a" { print $1 }' "lin$mode.tsv")
    rb=$(awk '$2 == "b" { print $1 }' "lin$mode.tsv")
    rc=$(awk '$2 == "c" { print $1 }' "lin$mode.tsv")
    { [ -n "$ra" ] && [ "$ra" = "$rb" ] && [ "$rc" = c ]; } ||
        fail "--cov-mode $mode: a and b not joined or c not alone: $(tr '\n\t' '; ' < "lin$mode.tsv")"
done
finish
