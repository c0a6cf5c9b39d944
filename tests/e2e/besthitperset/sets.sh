# besthitperset: the best hit per target set with its log p-value, from the
# best hit alone or from the best two; one line per set in ascending set id.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
# members 0 and 1 form set 10 (2 members), members 2 and 3 set 20 (10 members)
printf '>a\nMKV\n>b\nMKW\n' > sets.fa
expect_status 0 "$QUELMO" createdb sets.fa qs
expect_status 0 "$QUELMO" createdb sets.fa ts
printf '0\t10\n1\t10\n2\t20\n3\t20\n' > m2s.tsv
printf '10\t2\n20\t10\n' > size.tsv
expect_status 0 "$QUELMO" tsv2db m2s.tsv ts_member_to_set
expect_status 0 "$QUELMO" tsv2db size.tsv ts_set_size
printf '0\t2\t30\t0.500\t5.000E-01\t0\t9\t10\t0\t9\t10\n0\t0\t50\t0.900\t1.000E-05\t0\t9\t10\t0\t9\t10\n0\t1\t40\t0.900\t2.000E-05\t0\t9\t10\t0\t9\t10\n1\t3\t60\t0.900\t0.000E+00\t0\t9\t10\t0\t9\t10\n2\t2\t60\t0.900\t1.000E-04\t0\t9\t10\t0\t9\t10\n2\t3\t60\t0.900\t1.000E-10\t0\t9\t10\t0\t9\t10\n' > aln.tsv
expect_status 0 "$QUELMO" tsv2db aln.tsv aln --output-dbtype 5
expect_status 0 "$QUELMO" besthitperset qs ts aln best --threads 2
dump_db best | cut -f 1,2,4 > got
printf '0\t-1.151E+01\t1.000E-05\n2\t-9.328E-01\t5.000E-01\n3\t-7.084E+02\t0.000E+00\n3\t-2.303E+01\t1.000E-10\n' > want
expect_same got want
od -An -tu4 best.dbtype | grep -qw 5 || fail "output type is not alignment"
expect_status 0 "$QUELMO" besthitperset qs ts aln best2 --simple-best-hit 0
[ "$(dump_db best2 | tail -n 1 | cut -f 1,2)" = "$(printf '3\t-1.382E+01')" ] || fail "best and second best: $(dump_db best2 | tail -n 1)"
printf '0\t7\t50\t0.9\t1E-5\n' > bad.tsv
expect_status 0 "$QUELMO" tsv2db bad.tsv bad --output-dbtype 5
expect_status 1 "$QUELMO" besthitperset qs ts bad badout
expect_contains err "Invalid target database key 7."
finish
