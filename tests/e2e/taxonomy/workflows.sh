#!/bin/bash
# easy-taxonomy writes the per-query taxa, the report, the top-hit summary and
# the top-hit alignments; taxonomy keeps both outputs with --tax-output-mode 2,
# resumes after an interruption, and classifies contigs through their ORFs
# (contigs and reads, FASTA and FASTQ, with their alignments on the contigs),
# and reads against a nucleotide genome longer than --max-seq-len.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
. "$HERE/../workflow/workflow.inc"
# Target: the first 8 example domains; queries: copies of domains 1, 5 and 8.
example_taxdb

expect_status 0 "$QUELMO" easy-taxonomy q.fa tdb res tmp --threads 2
# createtsv writes the queries in the order its threads finish them.
printf 'd1dlwa_\t21\tspecies\tS21\nd4hswa_\t0\tno rank\tunclassified\nd4i0va_\t32\tspecies\tS32\n' > want
sort res_lca.tsv > got
expect_same got want
grep -qP '^33.3333\t1\t1\tno rank\t0\tunclassified$' res_report || fail "report: $(cat res_report)"
grep -qP '^d4i0va_\t1\t' res_tophit_report && grep -qP '\t32\tspecies\tS32$' res_tophit_report ||
    fail "top-hit report: $(cat res_tophit_report)"
[ "$(cut -f1,2 res_tophit_aln | sort -u | wc -l)" -ge 3 ] || fail "top-hit alignments: $(cat res_tophit_aln)"
[ -z "$(find tmp -name '*.dbtype')" ] || fail "intermediate databases left: $(find tmp -name '*.dbtype')"
expect_status 0 "$QUELMO" easy-taxonomy q.fa tdb krona tmp --threads 2 --report-mode 1
grep -q '</node></krona></div></body></html>$' krona_report || fail "--report-mode 1 wrote no Krona page"
# An output that is a directory is refused before the search runs.
mkdir dir_report
expect_status 1 "$QUELMO" easy-taxonomy q.fa tdb dir tmp --threads 2
expect_contains "$T/out" "Output dir_report is a directory"
[ -e dir_lca.tsv ] && fail "easy-taxonomy wrote dir_lca.tsv before refusing dir_report"

# taxonomy on databases: both outputs, the lca-mode 2 warning, top-hit mode.
expect_status 0 "$QUELMO" createdb q.fa qdb
expect_status 0 "$QUELMO" taxonomy qdb tdb tax tmp --tax-output-mode 2 --lca-mode 2 --threads 2
expect_contains out "2bLCA was replaced by approximate 2bLCA"
[ -f tax.dbtype ] && [ -f tax_aln.dbtype ] || fail "--tax-output-mode 2 did not keep both results"
entries tax | cut -f2 | tr '\n' ' ' | grep -qx "21 32 0 " || fail "taxonomy: $(entries tax)"
expect_status 0 "$QUELMO" taxonomy qdb tdb top tmp --lca-mode 4 --threads 2
entries top | cut -f2 | tr '\n' ' ' | grep -qx "21 32 0 " || fail "top-hit mode: $(entries top)"

# Resume: killed when the nested search starts its (lca) alignment, rerun does
# only what is left and gives the same result.
: > "$STEP_LOG"
KILL_AT=lcaalign expect_status 1 "$QUELMO" taxonomy qdb tdb resumed tmpr --threads 2 --mpi-runner "$RUNNER_OPT"
expect_contains out "First search died"
[ ! -e resumed.dbtype ] || fail "the killed run wrote its result"
: > "$STEP_LOG"
expect_status 0 "$QUELMO" taxonomy qdb tdb resumed tmpr --threads 2 --mpi-runner "$RUNNER_OPT"
[ "$(tr '\n' ' ' < "$STEP_LOG")" = "lcaalign " ] || fail "the rerun ran '$(tr '\n' ' ' < "$STEP_LOG")' instead of only lcaalign"
[ "$(entries resumed)" = "$(entries tax)" ] || fail "resumed result differs"

# Contigs: two domains written back as DNA (fixed codons) inside random
# flanks; each contig gets the taxon of its ORF.
awk 'BEGIN { srand(3); split("ACGT", b, "")
  c["a"]="GCT"; c["r"]="CGT"; c["n"]="AAC"; c["d"]="GAT"; c["c"]="TGC"; c["q"]="CAG"; c["e"]="GAA"; c["g"]="GGT"
  c["h"]="CAC"; c["i"]="ATC"; c["l"]="CTG"; c["k"]="AAA"; c["m"]="ATG"; c["f"]="TTC"; c["p"]="CCG"; c["s"]="TCT"
  c["t"]="ACC"; c["w"]="TGG"; c["y"]="TAC"; c["v"]="GTT"; c["x"]="GCT" }
  /^>/ { n++; next } { seq[n] = seq[n] $0 }
  END { for (k = 1; k <= 5; k += 4) { dna = "ATG"; for (i = 1; i <= length(seq[k]); i++) dna = dna c[substr(seq[k], i, 1)]
      flank = ""; for (i = 0; i < 60; i++) flank = flank b[int(rand() * 4) + 1]
      printf ">contig%d\n%sTAA%s\n", k, dna, flank } }' t.fa > contigs.fa
expect_status 0 "$QUELMO" createdb contigs.fa cdb
expect_status 0 "$QUELMO" taxonomy cdb tdb ctax tmpc --threads 2 --tax-lineage 1
# Contig 0 carries domain 1 (S21), contig 1 domain 5 (S32) after its start
# codon's M, which is outside the alignment but shifts the query's composition
# correction: the LCA pass against the aligned region keeps the best hit
# anyway. Both contigs get a line with the vote counts.
for want in "0 21 1 1" "1 32 1 1"; do
    entries ctax | awk -F'\t' '{ print $1, $2, $5, $6 }' | grep -qx "$want" ||
        fail "taxpercontig, want '$want': $(entries ctax)"
done
[ "$(entries ctax | awk -F'\t' 'NF >= 9' | wc -l)" = 2 ] || fail "taxpercontig lines: $(entries ctax)"

# Contigs and reads, FASTA and FASTQ: domain 1 (S21) back-translated on the
# plus strand of a random contig, domain 6 (S32) on the minus strand of
# another, and 150-base reads of both contigs on both strands. All four
# easy-taxonomy outputs are written, and the top-hit alignments, like the
# alignment output of taxonomy, lie on the contig or read (1-based, qstart >
# qend on the minus strand), as a translated search puts them.
planted_contigs t.fa 0 5
for input in contigs.fa contigs.fq reads.fa reads.fq; do
    expect_status 0 "$QUELMO" easy-taxonomy "$input" tdb "et_$input" "tmp_$input" --threads 2
    for f in _lca.tsv _report _tophit_report _tophit_aln; do
        [ -s "et_$input$f" ] || fail "easy-taxonomy of $input wrote no $f"
    done
    awk -F'\t' '($1 ~ /plus/ && $2 != 21) || ($1 ~ /minus/ && $2 != 32) { bad = 1 } END { exit bad || NR == 0 }' \
        "et_${input}_lca.tsv" || fail "taxa of $input: $(cat "et_${input}_lca.tsv")"
    awk -F'\t' '{ print $1 "\t" $2 "\t" $7 "\t" $8 "\t" $9 "\t" $10 }' "et_${input}_tophit_aln" > "et_$input.rows"
    planted_rows "et_$input.rows" "$input"
done
expect_status 0 "$QUELMO" createdb reads.fq rdb
expect_status 0 "$QUELMO" taxonomy rdb tdb rtax tmpr2 --threads 2 --tax-output-mode 2
expect_status 0 "$QUELMO" convertalis rdb tdb rtax_aln rtax_aln.m8 --format-output query,target,qstart,qend,tstart,tend
planted_rows rtax_aln.m8 reads.fq

# Against a nucleotide taxonomy database of a genome longer than
# --max-seq-len: its reads get its taxon and their alignments at their place.
long_genome 15000
expect_status 0 "$QUELMO" createdb long15000.fa gdb
for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "gdb_$f.dmp"; done
printf '0\t32\n' > gdb_mapping
expect_status 0 "$QUELMO" createdb long15000_reads.fa greads
expect_status 0 "$QUELMO" taxonomy greads gdb gtax tmpg --threads 2 --search-type 3 -k 11 --tax-output-mode 2
entries gtax | cut -f2 | tr '\n' ' ' | grep -qx "32 32 32 32 " || fail "taxa of the genome's reads: $(entries gtax)"
expect_status 0 "$QUELMO" convertalis greads gdb gtax_aln gtax.m8 --format-output query,target,qstart,qend,tstart,tend
check_planted gtax.m8 long15000.want
finish
