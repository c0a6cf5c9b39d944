# summarizeheaders: one summary line per cluster, prefix and representative
# in front, members in line order; an unknown header type is refused.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
printf '>sp|P1|A_HUMAN Protein alpha OS=Homo sapiens PE=1 SV=1\nMKV\n>tr|Q2|B_MOUSE Protein beta OS=Mus musculus PE=3 SV=1\nMKW\n>sp|P3|C_HUMAN Protein gamma OS=Homo sapiens PE=1 SV=2\nMKY\n' > s.fa
expect_status 0 "$QUELMO" createdb s.fa s
printf '0\t0\n0\t1\n0\t2\n2\t2\t55\t0.9\n' > clu.tsv
expect_status 0 "$QUELMO" tsv2db clu.tsv clu --output-dbtype 6
expect_status 0 "$QUELMO" summarizeheaders s s clu sum --threads 2
dump_db sum > got
[ "$(wc -l < got)" -eq 2 ] || fail "one line per entry: $(cat got)"
head -n 1 got | grep -q '^cl-0|' || fail "prefix and representative: $(head -n 1 got)"
head -n 1 got | grep -q 'P1' && head -n 1 got | grep -q 'Q2' && head -n 1 got | grep -q 'P3' || fail "member accessions: $(head -n 1 got)"
tail -n 1 got | grep -q "^cl-2	55	0.9|" || fail "whole first line as representative: $(tail -n 1 got)"
expect_status 0 "$QUELMO" summarizeheaders s s clu sum2 --summary-prefix ""
dump_db sum2 | head -n 1 | grep -q '^-0|' || fail "empty prefix"
expect_status 1 "$QUELMO" summarizeheaders s s clu sum3 --header-type 3
expect_contains err "Error in argument --header-type"
[ ! -e sum3 ] || fail "output created for a refused header type"
finish
