#!/bin/bash
# Translated taxonomy against a nucleotide taxonomy database: reads (on
# both strands, across a gene's end, one with a deletion) and a contig with --search-type 2,
# proteins (one with a tail the genome lacks) with --search-type 4. The LCA
# search's main pass is score-only (starts -1, kept through the mapping onto
# the nucleotide sequences) and its second pass writes the best hit's region
# in the query fields; every query gets the genome's taxon. easy-taxonomy of
# the same queries (reads as FASTA and FASTQ) writes all four outputs, and
# its top-hit alignments are real ones on the genome with strand: each row is
# the row a translated easy-search gives for its pair, and the planted genes'
# rows are among them.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
PYTHONPATH="$HERE/.." PYTHONDONTWRITEBYTECODE=1 python3 - <<'PY'
from backtranslate import seed, dna as rnd, protein as prot, revcomp as rc, gene
seed(47)
a, b = prot(120), prot(110)
g = rnd(1027) + gene(a) + rnd(1500) + rc(gene(b)) + rnd(800)
sa, sb = 1027, 1027 + len(gene(a)) + 1500
open('genome.fa', 'w').write('>genome\n' + g + '\n')
# r4 lacks three codons of the gene: the best hit's region is longer than it
cut = g[sa + 30:sa + 189]
open('reads.fa', 'w').write('>r1\n%s\n>r2\n%s\n>r3\n%s\n>r4\n%s\n'
                            % (g[sa + 31:sa + 181], rc(g[sb + 60:sb + 210]), g[sa + 280:sa + 430], cut[:75] + cut[84:]))
open('contig.fa', 'w').write('>contig\n' + g[sa - 130:sa + len(gene(a)) + 170] + '\n')
open('prot.fa', 'w').write('>pa\n%s\n>pb\n%s\n' % (a + prot(40), b))
with open('reads.fq', 'w') as fq:
    for name, seq in zip(*[iter(open('reads.fa').read().split())] * 2):
        fq.write('@%s\n%s\n+\n%s\n' % (name[1:], seq, 'I' * len(seq)))
# planted alignments, 1-based (query, qstart, qend, tstart, tend): the codons
# after gene a's start codon begin at sa + 4 on the plus strand, those of
# gene b at sb + 333 downwards on the minus strand; r1 holds codons 11-59 of
# a from its third base, r2 codons 42-91 of b from its first
open('planted', 'w').write('r1\t3\t149\t%d\t%d\nr2\t1\t150\t%d\t%d\npa\t1\t120\t%d\t%d\npb\t1\t110\t%d\t%d\n'
                           % (sa + 34, sa + 180, sb + 210, sb + 61, sa + 4, sa + 363, sb + 333, sb + 4))
PY
expect_status 0 "$QUELMO" createdb genome.fa gdb
for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "gdb_$f.dmp"; done
printf '0\t21\n' > gdb_mapping
# query | --search-type | queries
while IFS='|' read -r query type names; do
    expect_status 0 "$QUELMO" createdb "$query.fa" "$query"
    rm -rf tmp
    expect_status 0 "$QUELMO" taxonomy "$query" gdb "tax_$query" tmp --search-type "$type" --threads 2
    [ "$(entries "tax_$query" | cut -f 2 | tr '\n' ' ')" = "$names" ] ||
        fail "$query with --search-type $type: $(entries "tax_$query")"
done <<'ROWS'
reads|2|21 21 21 21 
contig|2|21 
prot|4|21 21 
ROWS
# input | --search-type
while IFS='|' read -r input type; do
    rm -rf tmp
    expect_status 0 "$QUELMO" easy-taxonomy "$input" gdb "et_$input" tmp --search-type "$type" --threads 2
    for f in _lca.tsv _report _tophit_report _tophit_aln; do
        [ -s "et_$input$f" ] || fail "easy-taxonomy of $input wrote no $f"
    done
    awk -F'\t' '$2 != 21 { bad = 1 } END { exit bad || NR == 0 }' "et_${input}_lca.tsv" ||
        fail "taxa of $input: $(cat "et_${input}_lca.tsv")"
    rm -rf tmp
    expect_status 0 "$QUELMO" easy-search "$input" gdb "es_$input.m8" tmp --search-type "$type" --threads 2 -e 1
    awk -F'\t' 'NR == FNR { es[$0] = 1; next } !($0 in es) { print; bad = 1 } END { exit bad || FNR == 0 }' \
        "es_$input.m8" "et_${input}_tophit_aln" > "et_$input.bad" ||
        fail "top-hit alignments of $input that a translated search does not give: $(head -3 "et_$input.bad")"
    sed -n 's/^[>@]\([a-z0-9]*\)$/\1/p' "$input" > "et_$input.names"
    awk -F'\t' 'FILENAME == ARGV[1] { want[$1] = 1; next } FILENAME == ARGV[2] { if ($1 in want) row[$0] = 1; next }
        $2 == "genome" && $3 == "1.000" { found[$1 "\t" $7 "\t" $8 "\t" $9 "\t" $10] = 1 }
        END { for (r in row) if (!(r in found)) { print r; bad = 1 } exit bad }' \
        "et_$input.names" planted "et_${input}_tophit_aln" > "et_$input.missing" ||
        fail "$input: planted alignments missing from _tophit_aln: $(cat "et_$input.missing")"
done <<'ROWS'
reads.fa|2
reads.fq|2
contig.fa|2
prot.fa|4
ROWS
finish
