# combinepvalperset: the four ways of combining the log p-values of a query
# set's hits per target set, and the refusal of an unknown mode.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
printf '>a\nMKV\n>b\nMKW\n' > sets.fa
expect_status 0 "$QUELMO" createdb sets.fa qs
expect_status 0 "$QUELMO" createdb sets.fa ts
printf '0\t10\n1\t10\n2\t20\n' > m2s.tsv
: > size.tsv
for s in 10 11 12 13 14 15 16 17 18 20; do printf '%s\t3\n' "$s" >> size.tsv; done
expect_status 0 "$QUELMO" tsv2db m2s.tsv ts_member_to_set
expect_status 0 "$QUELMO" tsv2db size.tsv ts_set_size
printf '0\t4\n1\t1\n' > qsize.tsv
expect_status 0 "$QUELMO" tsv2db qsize.tsv qs_set_size
# query set 0 (4 members): set 10 gets -6 and -2, set 20 gets -1; query set 5 has no size
printf '0\t0\t-6\n0\t1\t-2\n0\t2\t-1\n5\t0\t-3\n' > p.tsv
expect_status 0 "$QUELMO" tsv2db p.tsv p --output-dbtype 5
# mode ; expected lines of query set 0
rows=(
  "1;10	9.866E-02|20	7.704E+00"
  "2;10	3.355E-03|20	3.679E+00"
  "3;10	6.391E+00|20	0.000E+00"
)
for row in "${rows[@]}"; do
    IFS=';' read -r mode expected <<< "$row"
    expect_status 0 "$QUELMO" combinepvalperset qs ts p "c$mode" --aggregation-mode "$mode" --threads 2
    got=$(dump_db "c$mode" | head -n 2 | tr '\n' '|' | sed 's/|$//')
    [ "$got" = "$expected" ] || fail "mode $mode: '$got', expected '$expected'"
done
# multi-hit mode: no hit below the threshold gives the number of target sets
expect_status 0 "$QUELMO" combinepvalperset qs ts p c0
dump_db c0 | head -n 2 > got
grep -q "^20	10$" got || fail "mode 0 without hits below the threshold: $(cat got)"
grep -Eq "^10	[0-9]\.[0-9]{3}E[-+][0-9]{2}$" got || fail "mode 0 value: $(cat got)"
expect_status 1 "$QUELMO" combinepvalperset qs ts p c4 --aggregation-mode 4
expect_contains err "Invalid aggregation function!"
finish
