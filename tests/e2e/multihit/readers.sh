# A multihitsearch result through every reader that takes a result database:
# besthitperset writes a natural-log p-value ("%.3E") in the score column of
# each line, and convertalis, createtsv, result2stats, sortresult and
# filterresult take it; the columns that print the score print it as
# written.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"
. "$HERE/multihit.inc"
make_genomes
expect_status 0 "$QUELMO" multihitdb q0.fa q1.fa qdb tmp --threads 2
expect_status 0 "$QUELMO" multihitdb t0.fa t1.fa t2.fa tdb tmp --threads 2
expect_status 0 "$QUELMO" multihitsearch qdb tdb res tmp --threads 2
# "key TAB line" of the result; its score column is a real
entries res > lines
[ "$(awk -F'\t' '$3 ~ /^-[0-9]\.[0-9][0-9][0-9]E[-+][0-9][0-9]$/' lines | wc -l)" -eq "$(wc -l < lines)" ] ||
    fail "not every score column of the result is a log p-value: $(head -2 lines | tr '\t\n' ' ;')"
[ -s lines ] || fail "multihitsearch found nothing"
# "e-value TAB score" of every line, as written
awk -F'\t' '{ print $5 "\t" $3 }' lines | sort > want_scores

expect_status 0 "$QUELMO" convertalis qdb tdb res res.m8 --format-output evalue,bits
sort res.m8 > got_scores
expect_same want_scores got_scores
expect_status 0 "$QUELMO" convertalis qdb tdb res fixed.m8 --format-mode 2
cut -f 12 fixed.m8 | sort > got_fixed
cut -f 2 want_scores | sort > want_fixed
expect_same want_fixed got_fixed

# The set databases keep the source of their sets: qset and tset name input
# files (an empty field without it).
expect_status 0 "$QUELMO" convertalis qdb tdb res sets.m8 --format-output qset,tset
[ -s sets.m8 ] || fail "no set columns"
awk -F'\t' '$1 !~ /^q[01]\.fa$/ || $2 !~ /^t[012]\.fa$/' sets.m8 > bad_sets
[ -s bad_sets ] && fail "set columns that name no input file: $(head -2 bad_sets | tr '\t\n' ' ;')"

# createtsv: the line's columns after the target key as they stand
expect_status 0 "$QUELMO" createtsv qdb tdb res res.tsv
cut -f 3- res.tsv | sort > got_tsv
cut -f 3- lines | sort > want_tsv
expect_same want_tsv got_tsv

expect_status 0 "$QUELMO" result2stats qdb tdb res counts --stat linecount
cut -f 1 lines | uniq -c | awk '{ print $2 "\t" $1 }' > want_counts
entries counts > got_counts
expect_same want_counts got_counts

# sortresult: the same lines, each as written, by e-value within an entry
expect_status 0 "$QUELMO" sortresult res sorted --threads 2
entries sorted > sorted_lines
sort sorted_lines > got_sorted
sort lines > want_sorted
expect_same want_sorted got_sorted
awk -F'\t' '$1 == key && $5 + 0 < last + 0 { print } { key = $1; last = $5 }' sorted_lines > unsorted
[ -s unsorted ] && fail "sortresult left lines out of e-value order: $(head -2 unsorted | tr '\t\n' ' ;')"

# filterresult aligns the lines without backtrace again: an alignment result
expect_status 0 "$QUELMO" filterresult qdb tdb res filtered --threads 2
check_db filtered 5
[ "$(cut -f 1 filtered.index | sort -n | tr '\n' ' ')" = "$(cut -f 1 res.index | sort -n | tr '\n' ' ')" ] ||
    fail "filterresult entries: $(cut -f 1 filtered.index | tr '\n' ' ')"
finish
