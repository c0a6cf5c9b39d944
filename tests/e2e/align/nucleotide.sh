# align on nucleotide sequences (banded aligner around the prefilter diagonal):
# mutated copies are found with gapped backtraces; realignment-free options.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/dbdump.inc"
expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/nucl_small.fa" n
expect_status 0 "$QUELMO" prefilter n n pref
expect_status 0 "$QUELMO" align n n pref aln -a
dump_db aln > aln.txt
awk -F'\t' 'NF != 11 { print; exit 1 }' aln.txt || fail "column count"
# n0 and its 5% mutated copy n1 align with a gap somewhere and high identity
awk -F'\t' '$1 == 1 && $3 > 0.85 && $11 ~ /[ID]/' aln.txt | grep -q . || fail "mutated copy not aligned with gaps"
expect_status 0 "$QUELMO" align n n pref aln1 -a --threads 1
dump_db aln1 > aln1.txt
expect_same aln.txt aln1.txt

# bi-directional prefilter input: a negative score aligns the query's reverse
# complement (n2 is the reverse complement of a copy of n0); the target
# coordinates of such a hit run backwards
printf '2\t-50\t0\n1\t40\t0\n\000' > bpref
printf '0\t0\t16\n' > bpref.index
printf '\016\000\000\000' > bpref.dbtype
expect_status 0 "$QUELMO" align n n bpref baln -a
dump_db baln > baln.txt
awk -F'\t' '$1 == 2 && $8 > $9 && $3 > 0.8' baln.txt | grep -q . || fail "reverse-strand hit not aligned"
awk -F'\t' '$1 == 1 && $8 < $9' baln.txt | grep -q . || fail "forward hit of a bi-directional input"
finish
