#!/bin/bash
# easy-taxonomy's _tophit_aln of nucleotide pairs, whose alignments the search
# itself leaves: its counts of the alignment (alnlen, mismatch, gapopen) agree
# with a recount from the pair's aligned rows, because the search then keeps
# backtraces; the taxa do not depend on it (a table of query, target and
# e-value, searched without backtraces, gives the same _lca.tsv and _report).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
FIX="$QUELMO_FIXTURES/taxonomy"
NUCL="$QUELMO_FIXTURES/alignment/nucl_small.fa"
SEARCH="--search-type 3 -k 9 --threads 2"

expect_status 0 "$QUELMO" createdb "$NUCL" tdb
for f in nodes names merged; do cp "$FIX/$f.dmp" tdb_$f.dmp; done
awk '{ print $1 "\t" ($1 % 2 ? 21 : 32) }' tdb.index > tdb_mapping
# queries: every target with every ninth base changed, one base of 50 left out
# and one of 70 doubled, so that the alignments hold mismatches and gaps
awk '/^>/ { if (s != "") print s; s = ""; print $1 "_m"; next } { s = s $0 } END { print s }' "$NUCL" |
  awk '/^>/ { print; next } { o = ""; for (i = 1; i <= length($0); i++) { c = substr($0, i, 1);
       if (i % 9 == 0) c = (c == "A" ? "G" : "A"); if (i % 50 == 25) continue; if (i % 70 == 35) o = o c; o = o c }
       print o }' > q.fa

# shellcheck disable=SC2086
expect_status 0 "$QUELMO" easy-search q.fa tdb rows.m8 tmp_rows $SEARCH \
  --format-output query,target,qstart,qend,tstart,tend,qaln,taln
# shellcheck disable=SC2086
expect_status 0 "$QUELMO" easy-taxonomy q.fa tdb et tmp_et $SEARCH
expect_contains out "Alignment backtraces will be computed, since they were requested by output format."
[ "$(wc -l < et_tophit_aln)" -ge 20 ] || fail "fixture: too few top hits"
awk -F'\t' '$6 > 0' et_tophit_aln | grep -q . || fail "fixture: no gapped top hit"
# mismatches are counted on the aligned letters, exactly
python3 "$HERE/../pipeline/alncounts.py" rows.m8 et_tophit_aln 1,2,7,8,9,10 alnlen=4 mismatch=5 gapopen=6 \
  > counts.cmp || { fail "_tophit_aln counts differ from the alignments"; cat counts.cmp >&2; }

# shellcheck disable=SC2086
expect_status 0 "$QUELMO" easy-taxonomy q.fa tdb plain tmp_plain $SEARCH --format-output query,target,evalue
grep -q "Alignment backtraces will be computed" out && fail "backtraces computed for query,target,evalue"
expect_same plain_lca.tsv et_lca.tsv
expect_same plain_report et_report
[ "$(cut -f1,2 plain_tophit_aln)" = "$(cut -f1,2 et_tophit_aln)" ] || fail "the top hits depend on the columns"
finish
