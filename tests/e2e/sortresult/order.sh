# sortresult: prefilter lines by absolute score then key, alignment lines by
# e-value; backtrace forms kept; the refusal of other column counts.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
printf '0\t3\t5\t1\n0\t1\t-9\t0\n0\t2\t7\t-4\n0\t4\t7\t2\n' > pref.tsv
expect_status 0 "$QUELMO" tsv2db pref.tsv pref --output-dbtype 7
expect_status 0 "$QUELMO" sortresult pref spref --threads 2
dump_db spref > got
printf '1\t-9\t0\n2\t7\t-4\n4\t7\t2\n3\t5\t1\n' > want
expect_same got want
cmp -s pref.dbtype spref.dbtype || fail "type word"
# alignment lines: e-value order; run-length and plain backtraces kept as written
printf '1\t5\t20\t0.5\t1E-3\t0\t3\t10\t0\t3\t10\t4M\n1\t6\t30\t0.5\t1E-9\t0\t3\t10\t0\t3\t10\tMMMM\n' > aln.tsv
printf '2\t7\t20\t0.5\t1E-3\t0\t3\t10\t0\t3\t10\t0\t3\t0\t3\t4M\n2\t8\t30\t0.5\t1E-9\t0\t3\t10\t0\t3\t10\t0\t3\t0\t3\t2M1I1M\n' >> aln.tsv
expect_status 0 "$QUELMO" tsv2db aln.tsv aln --output-dbtype 5
expect_status 0 "$QUELMO" sortresult aln saln
dump_db saln | cut -f 1,11 > got
printf '6\tMMMM\n5\t4M\n8\t2M1I1M\n7\t4M\n' > want
expect_same got want
dump_db saln | awk -F'\t' 'NF != 11 { exit 1 }' || fail "ORF columns are not written"
# a mixed entry is written with the kind of its last line
printf '3\t9\t50\t1\n3\t5\t20\t0.5\t1E-3\t0\t3\t10\t0\t3\t10\n' > mix.tsv
expect_status 0 "$QUELMO" tsv2db mix.tsv mix --output-dbtype 5
expect_status 0 "$QUELMO" sortresult mix smix
[ "$(dump_db smix | cut -f 1)" = "5" ] || fail "mixed entry"
printf '4\t1\t2\t3\t4\n' > bad.tsv
expect_status 0 "$QUELMO" tsv2db bad.tsv bad --output-dbtype 5
expect_status 1 "$QUELMO" sortresult bad sbad
expect_contains err "Invalid input result format (4 columns)."
finish
