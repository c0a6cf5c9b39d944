#!/bin/bash
# Translated taxonomy against a nucleotide taxonomy database: reads (on
# both strands, across a gene's end, one with a deletion) and a contig with --search-type 2,
# proteins (one with a tail the genome lacks) with --search-type 4. The LCA
# search's main pass is score-only (starts -1, kept through the mapping onto
# the nucleotide sequences) and its second pass writes the best hit's region
# in the query fields; every query gets the genome's taxon.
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
finish
