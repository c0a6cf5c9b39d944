# Helpers of the taxonomy end-to-end tests (sourced after lib.sh).

# entries DB: "key<TAB>text" per entry in key order; the data may be split
# into one file per thread.
entries() {
    if [ -f "$1" ]; then cp "$1" "$1.joined"; else
        for i in $(seq 0 1000); do [ -f "$1.$i" ] || break; cat "$1.$i"; done > "$1.joined"
    fi
    sort -n -k1,1 "$1.index" | while read -r key off len; do
        printf '%s\t' "$key"; dd if="$1.joined" bs=1 skip="$off" count=$((len - 1)) 2>/dev/null
    done
}

# make_taxdb NAME: six protein sequences (keys 0-5) with the hand-made dump
# and the mapping 0->21 1->22 2->32 3->99 (merged into 21) 4->555 (no such
# taxon); key 5 has no mapping line.
make_taxdb() {
    printf '>s0\nMKV\n>s1\nMKI\n>s2\nMKL\n>s3\nMKA\n>s4\nMKC\n>s5\nMKD\n' > "$1.fa"
    "$QUELMO" createdb "$1.fa" "$1" > /dev/null || fail "createdb $1"
    for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "$1_$f.dmp"; done
    printf '0\t21\n1\t22\n2\t32\n3\t99\n4\t555\n' > "$1_mapping"
}

# example_taxdb: the target tdb of the first 8 domains of the example file
# (t.fa) with the hand-made dump and a mapping onto its taxa, and q.fa, copies
# of domains 1, 5 and 8 (21, 32 and unclassified at the default settings).
example_taxdb() {
    local example="$QUELMO_FIXTURES/../../examples/example.fa"
    awk '/^>/ { n++ } n <= 8' "$example" > t.fa
    awk '/^>/ { n++ } n == 1 || n == 5 || n == 8' "$example" > q.fa
    "$QUELMO" createdb t.fa tdb > /dev/null || fail "createdb tdb"
    for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "tdb_$f.dmp"; done
    printf '0\t21\n1\t21\n2\t22\n3\t23\n4\t32\n5\t32\n6\t40\n' > tdb_mapping
}

# result_db NAME TYPE: a database from "key<TAB>line" rows on standard input.
result_db() {
    cat > "$1.tsv"
    "$QUELMO" tsv2db "$1.tsv" "$1" --output-dbtype "$2" > /dev/null || fail "tsv2db $1"
}

# planted_contigs PROTEINS PLUS MINUS: protein PLUS of the FASTA file PROTEINS
# (0-based) back-translated with random codons on the plus strand of a random
# contig, protein MINUS on the minus strand of another (each after a stop, so
# that its ORF begins at its start codon), and five 150-base reads of them on
# both strands; as contigs.fa/.fq and reads.fa/.fq. planted: "name TAB target
# TAB qstart TAB qend TAB tstart TAB tend" of each planted gene's alignment on
# a contig or read (1-based, qstart > qend on the minus strand).
planted_contigs() {
    python3 - "$@" <<'PY'
import random, sys
random.seed(17)
codons = {'a': 'GCT GCC GCA', 'r': 'CGT AGA CGC', 'n': 'AAC AAT', 'd': 'GAT GAC', 'c': 'TGC TGT',
          'q': 'CAG CAA', 'e': 'GAA GAG', 'g': 'GGT GGC GGA', 'h': 'CAC CAT', 'i': 'ATC ATT', 'l': 'CTG TTG CTC',
          'k': 'AAA AAG', 'm': 'ATG', 'f': 'TTC TTT', 'p': 'CCG CCA', 's': 'TCT AGC TCC', 't': 'ACC ACT',
          'w': 'TGG', 'y': 'TAC TAT', 'v': 'GTT GTC GTG', 'x': 'GCT'}
names, seqs = [], []
for line in open(sys.argv[1]):
    if line.startswith('>'):
        names.append(line[1:].split()[0]); seqs.append('')
    else:
        seqs[-1] += line.strip()
rc = lambda s: s[::-1].translate(str.maketrans('ACGT', 'TGCA'))
flank = lambda n: ''.join(random.choice('ACGT') for _ in range(n))
contigs, genes = {}, []  # genes: contig, target, codon spans (reading-start, reading-end) on it
plus, minus = int(sys.argv[2]), int(sys.argv[3])
for contig, k, strand, left, right in (('contig_plus', plus, '+', 393, 300), ('contig_minus', minus, '-', 250, 200)):
    # the stop before the start codon makes the ORF begin there
    gene = 'TAAATG' + ''.join(random.choice(codons[c].split()) for c in seqs[k]) + 'TAA'
    contigs[contig] = flank(left) + (gene if strand == '+' else rc(gene)) + flank(right)
    spans = []
    for i in range(1, len(seqs[k]) + 1):
        if strand == '+':
            spans.append((left + 3 + 3 * i, left + 5 + 3 * i))
        else:
            end = left + len(gene) - 1
            spans.append((end - 3 - 3 * i, end - 5 - 3 * i))
    genes.append((contig, names[k], spans))
# reads: name, contig, start, strand
reads = [('read_plus_fwd', 'contig_plus', 450, '+'), ('read_plus_rev', 'contig_plus', 500, '-'),
         ('read_plus_codon2', 'contig_plus', 397, '+'), ('read_minus_fwd', 'contig_minus', 300, '+'),
         ('read_minus_rev', 'contig_minus', 400, '-')]
L = 150
pieces = {r: (c, s, st) for r, c, s, st in reads}
pieces.update({c: (c, 0, '+') for c in contigs})
seq = {r: (contigs[c][s:s + L] if st == '+' else rc(contigs[c][s:s + L])) for r, c, s, st in reads}
seq.update(contigs)
for kind, names_ in (('contigs', list(contigs)), ('reads', [r[0] for r in reads])):
    with open(kind + '.fa', 'w') as fa, open(kind + '.fq', 'w') as fq:
        for n in names_:
            fa.write('>%s\n%s\n' % (n, seq[n]))
            fq.write('@%s\n%s\n+\n%s\n' % (n, seq[n], 'I' * len(seq[n])))
with open('planted', 'w') as w:
    for n, (c, s, st) in pieces.items():
        length = len(seq[n])
        pos = (lambda x: x - s + 1) if st == '+' else (lambda x: s + length - x)
        for contig, target, spans in genes:
            if contig != c:
                continue
            inside = [i for i, (a, b) in enumerate(spans) if s <= min(a, b) and max(a, b) < s + length]
            w.write('%s\t%s\t%d\t%d\t%d\t%d\n' % (n, target, pos(spans[inside[0]][0]),
                                                pos(spans[inside[-1]][1]), inside[0] + 1, inside[-1] + 1))
PY
}

# planted_rows TABLE INPUT: TABLE (query,target,qstart,qend,tstart,tend
# first) has the planted row of every contig or read of the file INPUT.
planted_rows() {
    sed -n 's/^[>@]\([a-z_0-9]*\)$/\1/p' "$2" > "$1.names"
    awk -F'\t' 'FILENAME == ARGV[1] { want[$1] = 1; next } FILENAME == ARGV[2] { if ($1 in want) row[$0] = 1; next }
        { found[$1 "\t" $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6] = 1 }
        END { for (r in row) if (!(r in found)) { print r; bad = 1 } exit bad }' "$1.names" planted "$1" > "$1.bad" ||
        fail "$1 misses the planted rows: $(cat "$1.bad")"
}

# emboss_dumps OLD NEW: two small dumps cut from the NCBI taxonomy dump that
# Debian's emboss-data ships, in the folders OLD and NEW: OLD the lineage of
# human with all its names, NEW the lineages of the taxa up to 1000 and of
# human, mouse and E. coli with their scientific names only (its names.dmp
# smaller than its nodes.dmp, both over 64 KiB); each with the merged lines
# into its taxa and a delnodes.dmp of its own. Returns 1 without emboss-data.
EMBOSS_DUMP=/usr/share/EMBOSS/data/TAXONOMY
emboss_dumps() {
    [ -f "$EMBOSS_DUMP/nodes.dmp" ] || return 1
    mkdir -p "$1" "$2"
    awk -F'\t[|]\t' -v old="$1" -v new="$2" '
        FNR == 1 { f++ }
        f == 1 { p[$1] = $2; if ($1 + 0 <= 1000) w[++n] = $1; next }
        !done {
            w[++n] = 9606; w[++n] = 10090; w[++n] = 562
            for (i = 1; i <= n; i++) for (t = w[i]; !(t in b); t = p[t]) { b[t] = 1; if (t == 1) break }
            for (t = 9606; !(t in a); t = p[t]) { a[t] = 1; if (t == 1) break }
            done = 1
        }
        f == 2 { if ($1 in a) print > (old "/nodes.dmp"); if ($1 in b) print > (new "/nodes.dmp"); next }
        f == 3 { if ($1 in a) print > (old "/names.dmp"); if ($1 in b && /scientific name/) print > (new "/names.dmp"); next }
        { t = $2 + 0; if (t in a) print > (old "/merged.dmp"); if (t in b) print > (new "/merged.dmp") }' \
        "$EMBOSS_DUMP/nodes.dmp" "$EMBOSS_DUMP/nodes.dmp" "$EMBOSS_DUMP/names.dmp" "$EMBOSS_DUMP/merged.dmp"
    touch "$1/merged.dmp"
    : > "$1/delnodes.dmp"
    printf '2909\t|\n3021\t|\n' > "$2/delnodes.dmp"
}
