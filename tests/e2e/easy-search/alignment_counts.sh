# The counts of the alignment in a hit table (alnlen, mismatch, gapopen,
# nident) are those of the alignment itself: easy-search computes backtraces
# for them, and each row agrees with a recount from its qaln and taln rows, in
# the default table, in chosen columns and in the fixed lines of
# --format-mode 2. A table without such columns is searched without
# backtraces: the alignment result keeps no CIGAR column.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../pipeline/pipeline.inc"
COUNT="python3 $HERE/../pipeline/alncounts.py"

awk '/^>/ { n++ } n <= 30' "$PROTEINS" > q.fa
expect_status 0 "$QUELMO" easy-search q.fa "$PROTEINS" rows.m8 tmp --threads 2 \
    --format-output query,target,qstart,qend,tstart,tend,qaln,taln
# fixture: enough hits that are not the query itself, some of them gapped
awk -F'\t' '$1 != $2' rows.m8 | wc -l | awk '$1 < 20 { exit 1 }' || fail "fixture: too few hits"
grep -q -- - rows.m8 || fail "fixture: no gapped alignment"

# name | options | key columns | count columns of the table
while IFS='|' read -r name options key counts; do
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" easy-search q.fa "$PROTEINS" "$name.m8" tmp --threads 2 $options
    expect_contains out "Alignment backtraces will be computed, since they were requested by output format."
    # shellcheck disable=SC2086
    $COUNT rows.m8 "$name.m8" "$key" $counts > "$name.cmp" || { fail "$name: counts differ"; cat "$name.cmp" >&2; }
done <<'CASES'
default||1,2,7,8,9,10|alnlen=4 mismatch=5 gapopen=6
nident|--format-output query,target,qstart,qend,tstart,tend,nident,gapopen|1,2,3,4,5,6|nident=7 gapopen=8
mode2|--format-mode 2|1,2,7,8,9,10|alnlen=4 mismatch=5 gapopen=6
CASES

# No count column: no backtraces in the search's result.
expect_status 0 "$QUELMO" easy-search q.fa "$PROTEINS" plain.m8 tmpp --threads 2 \
    --format-output query,target,evalue --remove-tmp-files 0
grep -q "Alignment backtraces will be computed" out && fail "backtraces computed for query,target,evalue"
[ "$(cut -f1,2 plain.m8 | sort)" = "$(cut -f1,2 rows.m8 | sort)" ] || fail "query,target,evalue found other hits"
result=$(dirname "$(find tmpp -name result.dbtype | head -1)")/result
python3 "$HERE/../pipeline/dbtool.py" dump "$result" | grep -v '^== ' | awk -F'\t' 'NF != 10' > wide
[ -s "$result.index" ] && [ ! -s wide ] || fail "the result of query,target,evalue has other than 10 columns: $(head -2 wide)"
finish
