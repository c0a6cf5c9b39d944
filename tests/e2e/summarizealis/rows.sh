# summarizealis: one row per entry (hits, unique coverage, coverage, mean identity).
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
# entry ; hit lines as "qstart qend qlen seqid" separated by commas ; expected row
rows=(
  "1;0 99 200 0.900,50 149 200 0.800;2	0.745	0.990	0.850"
  "2;0 99 100 0.5,0 99 100 0.5,0 99 100 0.5;3	0.990	2.970	0.500"
  "3;150 100 300 1.0,120 180 300 0.0;2	0.267	0.367	0.500"
  "4;10 90 100 1.0,20 30 100 1.0;2	0.800	0.900	1.000"
  "5;0 9 0 1.0;1	0.000	0.000	1.000"
)
: > in.tsv; : > want
for row in "${rows[@]}"; do
    IFS=';' read -r key hits expected <<< "$row"
    echo "$hits" | tr ',' '\n' | while read -r qs qe ql id; do
        printf '%s\t7\t10\t%s\t1E-5\t%s\t%s\t%s\t0\t9\t10\n' "$key" "$id" "$qs" "$qe" "$ql" >> in.tsv
    done
    printf '%s\n' "$expected" >> want
done
expect_status 0 "$QUELMO" tsv2db in.tsv aln --output-dbtype 5
expect_status 0 "$QUELMO" summarizealis aln sum --threads 2
dump_db sum > got
expect_same got want
od -An -tu4 sum.dbtype | grep -qw 12 || fail "output type is not generic"
finish
