# swapresults: alignment and prefilter lines seen from the other side, the
# e-value filter, empty entries for target keys, and the same output when a
# tiny memory limit cuts the keys into several ranges.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
printf '>q0\nMKVLAWTTPLGG\n>q1\nMKVLAWTTPLGGAA\n' > q.fa
printf '>t0\nMKVLAWTT\n>t1\nMKVLAWTTPLG\n>t2\nMKVLAW\n' > t.fa
expect_status 0 "$QUELMO" createdb q.fa q
expect_status 0 "$QUELMO" createdb t.fa t
# query 0 hits targets 1 and 0, query 1 hits target 1; the line of query 1 is weak
printf '0\t1\t40\t0.900\t1.000E-10\t3\t10\t12\t1\t8\t11\t3M1I2M1D2M\n0\t0\t30\t0.800\t1.000E-05\t0\t7\t12\t0\t7\t8\t8M\n1\t1\t5\t0.300\t1.000E+00\t0\t3\t14\t0\t3\t11\t4M\n' > aln.tsv
expect_status 0 "$QUELMO" tsv2db aln.tsv aln --output-dbtype 5
expect_status 0 "$QUELMO" swapresults q t aln swapped -e 1000
dump_db swapped > got
awk -F'\t' 'NR == 1 && ($1 != 0 || $5 != 0 || $6 != 7 || $7 != 8 || $8 != 0 || $9 != 7 || $10 != 12) { exit 1 }
  NR == 2 && ($1 != 0 || $2 != 40 || $5 != 1 || $6 != 8 || $7 != 11 || $8 != 3 || $9 != 10 || $10 != 12 || $11 != "3M1D2M1I2M") { exit 1 }
  NR == 3 && ($1 != 1 || $2 != 5) { exit 1 } NR > 3 { exit 1 }' got || { fail "swapped lines"; cat got >&2; }
[ "$(cut -f1 swapped.index | tr '\n' ' ')" = "0 1 2 " ] || fail "target 2 has an empty entry"
cmp -s aln.dbtype swapped.dbtype || fail "type word"
# the default e-value drops the weak line; its key keeps an empty entry
expect_status 0 "$QUELMO" swapresults q t aln strict
[ "$(dump_db strict | awk -F'\t' '$2 == 5' | wc -l)" -eq 0 ] || fail "weak line kept"
# a tiny memory budget: several ranges, same output, parts removed
expect_status 0 "$QUELMO" swapresults q t aln split -e 1000 --split-memory-limit 1 --threads 2
dump_db split > got.split
expect_same got got.split
ls split_* > /dev/null 2>&1 && fail "range parts left behind"
# prefilter lines: diagonal negated, scores sorted high to low
printf '0\t1\t57\t-12\n0\t2\t20\t0\n1\t1\t60\t3\n' > pref.tsv
expect_status 0 "$QUELMO" tsv2db pref.tsv pref --output-dbtype 7
expect_status 0 "$QUELMO" swapresults q t pref spref
dump_db spref > got
printf '1\t60\t-3\n0\t57\t12\n0\t20\t0\n' > want
expect_same got want
# a key above the target database is refused
printf '0\t9\t57\t-12\n' > bad.tsv
expect_status 0 "$QUELMO" tsv2db bad.tsv bad --output-dbtype 7
expect_status 1 "$QUELMO" swapresults q t bad sbad
expect_contains err "above the largest key"
finish
