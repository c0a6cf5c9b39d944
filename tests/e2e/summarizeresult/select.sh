# summarizeresult keeps hits whose query regions are not yet covered: overlap
# fractions, target coverage, reverse hits, positions outside the query.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
line() { # entry target qstart qend tend (target length 100, so tend sets the target coverage)
    printf '%s\t%s\t10\t0.500\t1.000E-05\t%s\t%s\t200\t0\t%s\t100\t10M\n' "$1" "$2" "$3" "$4" "$5"
}
{
  line 1 1 0 99 99; line 1 2 50 149 99        # 49 of 100 positions covered
  line 2 1 0 50 99; line 2 2 50 100 99        # share one position
  line 3 1 0 50 49; line 3 2 60 120 79        # target coverage 0.5 and 0.8
  line 4 1 150 100 99; line 4 2 120 180 99    # reverse; then 30 of 61 covered
  line 5 1 0 250 99; line 5 2 -1 9 99; line 5 3 5 9 99  # outside the query
} > aln.tsv
expect_status 0 "$QUELMO" tsv2db aln.tsv aln --output-dbtype 5
kept() { # db: per entry, the kept target keys
    for k in 1 2 3 4 5; do
        awk -v k="$k" '$1 == k { print $2, $3 }' "$1.index" | while read -r off len; do
            tail -c +"$((off + 1))" "$1" | head -c "$len" | tr -d '\000' | cut -f 1 | tr '\n' ' '; done
        echo "|"
    done | tr -d '\n'
}
# options ; kept targets per entry
rows=(
  ";1 |1 2 |1 2 |1 |3 |"
  "--overlap 0.5;1 2 |1 2 |1 2 |1 2 |3 |"
  "-c 0.8;1 |1 2 |2 |1 |3 |"
)
n=0
for row in "${rows[@]}"; do
    IFS=';' read -r opts expected <<< "$row"
    n=$((n + 1))
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" summarizeresult aln "sel$n" $opts --threads 2
    [ "$(kept "sel$n")" = "$expected" ] || fail "'$opts': $(kept "sel$n"), expected $expected"
done
expect_contains out "Query alignment start or end is greater than query length! Skipping line."
dump_db sel1 | awk -F'\t' 'NF != 10 { exit 1 }' || fail "lines without backtrace by default"
expect_status 0 "$QUELMO" summarizeresult aln bt -a 1
dump_db bt | awk -F'\t' 'NF != 11 || $11 != "10M" { exit 1 }' || fail "backtrace with -a"
[ "$(wc -l < bt.index)" -eq 5 ] || fail "every entry present"
finish
