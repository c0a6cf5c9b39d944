# A fault that every worker thread meets on its own entries is reported once:
# at 8 threads each command below exits 1 with its error line exactly once
# (the first thread to meet it prints it; the others end with it in silence).
. "$QUELMO_E2E_LIB"
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln -a
expect_status 0 "$QUELMO" align q q pref alnScore
[ "$(wc -l < aln.index)" -ge 40 ] || fail "fixture: fewer than 40 result entries"
# bad: every line's score column starts with a letter (same lengths, so the
# index stays right)
for f in alnScore.[0-9]*; do sed 's/^\([0-9]*\)\t[0-9]/\1\tx/' "$f" > "bad${f#alnScore}"; done
cp alnScore.index bad.index; cp alnScore.dbtype bad.dbtype
# s: the same sequences cut short, which every alignment of aln reaches past
awk '/^>/ { print; next } { print substr($0, 1, 5) }' "$F" > short.fa
expect_status 0 "$QUELMO" createdb short.fa s

# error line | command and arguments (--threads 8 added)
while IFS='|' read -r message args; do
    # shellcheck disable=SC2086
    expect_status 1 "$QUELMO" $args --threads 8
    n=$(grep -cF -- "$message" err)
    [ "$n" -eq 1 ] || fail "'$args': '$message' printed $n times"
done <<'CASES'
Backtrace cigar is missing in the alignment result.|convertalis q q alnScore bt.m8 --format-output query,cigar
Corrupt result entry|convertalis q q bad bad.m8
Can not parse column 2 of line|filterdb bad badf --filter-column 2 --comparison-operator ge --comparison-value 0
but its query sequence|convertalis s s aln out.m8 --format-output query,qaln
An alignment reaches outside sequence|transitivealign s aln trans
CASES
finish
