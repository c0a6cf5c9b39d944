# result2stats: entry statistics (count, mean/min/max/sum, first line), hit
# statistics over the targets (lengths, hydropathy, charge), --tsv, refusals.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
printf '>s0\nMKZA\n>s1\nACDE\n>s2\nK\n>s3\nacde\n' > t.fa
expect_status 0 "$QUELMO" createdb t.fa t
# entry 1: values 1, abc, 3; entry 2: -5 and -2; entry 3: target keys 0..3
printf '1\t1\n1\tabc\n1\t3\n2\t-5\n2\t-2\n3\t0\n3\t1\n3\t2\n3\t3\n' > r.tsv
expect_status 0 "$QUELMO" tsv2db r.tsv r
# stat ; entry ; expected text
rows=(
  "linecount;1;3"
  "mean;1;2.000E+00"
  "max;2;-2.000E+00"
  "min;2;-5.000E+00"
  "sum;1;4"
  "firstline;2;-5"
  "seqlen;3;2 4 1 4"
  "strlen;3;5 5 2 5"
  "doolittle;3;3.325 3.825 0.600 3.825"
  "charges;3;0.190 -0.561 0.759 -0.561"
)
for row in "${rows[@]}"; do
    IFS=';' read -r stat key expected <<< "$row"
    expect_status 0 "$QUELMO" result2stats t t r "st_$stat" --stat "$stat" --threads 2
    got=$(awk -v k="$key" '$1 == k { print $2, $3 }' "st_$stat.index" | while read -r off len; do
        tail -c +"$((off + 1))" "st_$stat" | head -c "$len" | tr -d '\000'; done | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$expected" ] || fail "$stat of entry $key: '$got', expected '$expected'"
done
expect_status 0 "$QUELMO" result2stats t t r st_mean --stat mean
expect_contains out "Invalid value in entry"
# --tsv: one flat text file, no index, no type file, no NUL bytes
expect_status 0 "$QUELMO" result2stats t t r counts.tsv --stat linecount --tsv
[ ! -e counts.tsv.index ] && [ ! -e counts.tsv.dbtype ] || fail "--tsv left database files"
[ "$(sort counts.tsv | tr '\n' ' ')" = "2 3 4 " ] || fail "line counts: $(cat counts.tsv)"
expect_status 0 "$QUELMO" result2stats t t r lens.tsv --stat seqlen --tsv
[ "$(tr -d '\000' < lens.tsv | wc -c)" -eq "$(wc -c < lens.tsv)" ] || fail "NUL bytes in the flat file"
expect_status 1 "$QUELMO" result2stats t t r bad --stat median
expect_contains err "Unrecognized statistic: 10"
expect_contains err "Please define --stat parameter"
[ ! -e bad ] || fail "output created for a refused statistic"
finish
