#!/bin/bash
# The alignment outputs of the taxonomy workflows describe each query-target
# pair's own alignment: easy-taxonomy's _tophit_aln and the _aln of taxonomy
# --tax-output-mode 2 give, for every pair, the row easy-search gives for the
# same pair (identity, lengths, 1-based coordinates, e-value, bits), whatever
# scoring chose the hits for the LCA (2bLCA against the best hit's region,
# top hit, or the score-only search), also for contigs and reads.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
FIX="$QUELMO_FIXTURES/taxonomy"

cp "$HERE/../prefilter/scope60.fa" t.fa
expect_status 0 "$QUELMO" createdb t.fa tdb
for f in nodes names merged; do cp "$FIX/$f.dmp" tdb_$f.dmp; done
awk '{ print $1 "\t" ($1 % 2 ? 21 : 32) }' tdb.index > tdb_mapping
# queries: the first 12 domains with every fourth residue changed
awk '/^>/ { if (s != "") print s; s = ""; n++; if (n > 12) exit; print $1 "_m"; next }
     { s = s $0 } END { if (n <= 12) print s }' t.fa |
  awk '/^>/ { print; next } { o = ""; for (i = 1; i <= length($0); i++) { c = substr($0, i, 1);
       if (i % 4 == 0) c = (c == "a" ? "g" : "a"); o = o c } print o }' > q.fa
[ "$(grep -c '^>' q.fa)" -eq 12 ] || fail "fixture: not 12 queries"

# the reference: easy-search's default columns, computed with a backtrace (a
# column that needs one is added and cut off) so that gapopen is counted
expect_status 0 "$QUELMO" easy-search q.fa tdb es_cigar.m8 tmp_es --threads 2 -e 10 \
  --format-output query,target,fident,alnlen,mismatch,gapopen,qstart,qend,tstart,tend,evalue,bits,cigar
cut -f1-12 es_cigar.m8 > es.m8
[ "$(wc -l < es.m8)" -gt 12 ] || fail "fixture: easy-search finds too little"

# compare TABLE [REFERENCE MIN]: every row equals the row of its pair in
# REFERENCE (easy-search's, es.m8), at least MIN rows (12) are compared;
# contigs and reads have hits on either strand
compare() {
  ref=${2:-es.m8} min=${3:-12}
  LC_ALL=C sort -k1,2 "$1" > "$1.sorted"
  awk -F'\t' 'NR == FNR { row[$1 "\t" $2] = $0; next }
              { n++; if (!(($1 "\t" $2) in row)) { missing++; next } compared++
                if (row[$1 "\t" $2] != $0) { bad++; if (bad < 4) print "  " $0 "\n  easy-search: " row[$1 "\t" $2] } }
              END { printf "%d %d %d\n", compared + 0, missing + 0, bad + 0 }' "$ref" "$1.sorted" > "$1.cmp"
  read -r compared missing bad < <(tail -n 1 "$1.cmp")
  [ "$bad" -eq 0 ] || { fail "$1: $bad rows differ from easy-search"; head -n -1 "$1.cmp" >&2; }
  [ "$compared" -ge "$min" ] || fail "$1: only $compared rows compared ($missing pairs not in easy-search)"
  awk -F'\t' '$7 < 1 || $9 < 1 || ($8 < $7 && $1 !~ /^(contig|read)_/) || $10 < $9 { bad = 1 } END { exit bad }' "$1" ||
    fail "$1: coordinates that are not 1-based ranges"
}

for mode in 3 4 1; do
  expect_status 0 "$QUELMO" easy-taxonomy q.fa tdb et$mode tmp_et$mode --threads 2 --lca-mode $mode
  compare et${mode}_tophit_aln
done
# The pairs are realigned with their own backtraces, so the search the LCA
# is taken from computes none, although the table's columns need them.
expect_status 0 "$QUELMO" easy-taxonomy q.fa tdb keep tmp_keep --threads 2 --remove-tmp-files 0 --lca-mode 4
first=$(find tmp_keep -path '*taxonomy_tmp*' -name first.index | head -1)
[ -n "$first" ] || fail "no search result in the kept run directory"
python3 "$HERE/../pipeline/dbtool.py" dump "${first%.index}" | grep -v '^== ' | awk -F'\t' 'NF != 10' > wide
[ ! -s wide ] || fail "the LCA's search kept backtraces: $(head -2 wide)"
expect_status 0 "$QUELMO" createdb q.fa qdb
expect_status 0 "$QUELMO" taxonomy qdb tdb tax tmp_tax --tax-output-mode 2 --threads 2
expect_status 0 "$QUELMO" convertalis qdb tdb tax_aln tax_aln.m8
compare tax_aln.m8
# Contigs and reads, FASTA and FASTQ, of two back-translated domains: every
# top-hit row is the translated easy-search row of its pair, on the contig or
# read (qstart > qend on its minus strand), with the planted genes among them.
planted_contigs t.fa 0 5
for input in contigs.fa contigs.fq reads.fa reads.fq; do
  expect_status 0 "$QUELMO" easy-search "$input" tdb "es_$input.m8" "tmp_es_$input" --threads 2 -e 10
  expect_status 0 "$QUELMO" easy-taxonomy "$input" tdb "etn_$input" "tmp_etn_$input" --threads 2
  compare "etn_${input}_tophit_aln" "es_$input.m8" "$(grep -c '^[>@]' "$input")"
  cut -f1,2,7-10 "etn_${input}_tophit_aln" > "etn_$input.rows"
  planted_rows "etn_$input.rows" "$input"
done
# the LCA itself is unchanged by the alignment output: same as taxonomy alone
expect_status 0 "$QUELMO" taxonomy qdb tdb lcaonly tmp_lca --threads 2
[ "$(entries tax)" = "$(entries lcaonly)" ] || fail "the LCA depends on the alignment output"
finish
