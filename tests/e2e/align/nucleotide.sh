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
finish
