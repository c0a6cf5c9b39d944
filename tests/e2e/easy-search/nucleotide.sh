# easy-search of nucleotide sequences: with --search-type 3 a nucleotide search
# over both strands (a hit on the reverse strand has qstart > qend), with
# --search-type 2 a translated search of the reading frames mapped back onto
# the nucleotides; every query finds itself at fident 1.000; queries without
# an ORF of --min-length codons are an error that names the option, and so
# are queries shorter than a codon searched by frames. Genomes
# longer than --max-seq-len are searched in pieces, as targets and as
# queries, and reads of them are found at their place. Shorter k-mers than
# the defaults keep the prefilter tables small.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/pipeline/pipeline.inc"
FA="$QUELMO_FIXTURES/alignment/nucl_small.fa"
COLUMNS="query,target,fident,qstart,qend,tstart,tend,evalue"

self_hits() { # TABLE
    for name in $(grep '^>' "$FA" | cut -c2- | cut -d' ' -f1); do
        awk -F'\t' -v q="$name" '$1 == q && $2 == q && $3 == "1.000"' "$1" | grep -q . \
            || fail "$1: query $name did not find itself with fident 1.000"
    done
}

expect_status 0 "$QUELMO" easy-search "$FA" "$FA" nucl.m8 tmp --search-type 3 -k 9 --format-output "$COLUMNS"
self_hits nucl.m8
awk -F'\t' '$4 > $5' nucl.m8 | grep -q . || fail "no hit on the reverse strand with --strand 2 (the default)"
expect_status 0 "$QUELMO" easy-search "$FA" "$FA" fwd.m8 tmp --search-type 3 -k 9 --strand 1 --format-output "$COLUMNS"
self_hits fwd.m8
awk -F'\t' '$4 > $5' fwd.m8 | grep -q . && fail "--strand 1 found hits on the reverse strand"

expect_status 0 "$QUELMO" easy-search "$FA" "$FA" trans.m8 tmp --search-type 2 -k 5 --format-output "$COLUMNS"
self_hits trans.m8
for n in 12000 15000 70000; do
    long_genome $n
    expect_status 0 "$QUELMO" easy-search long${n}_reads.fa long$n.fa reads$n.m8 tmp --search-type 3 -k 11 \
        --format-output query,target,qstart,qend,tstart,tend
    check_planted reads$n.m8 long$n.want
    expect_status 0 "$QUELMO" easy-search long$n.fa long${n}_reads.fa genome$n.m8 tmp --search-type 3 -k 11 \
        --format-output target,query,tstart,tend,qstart,qend
    check_planted genome$n.m8 long$n.want
done
left=$(find tmp -name '*.dbtype' | head -3)
[ -z "$left" ] || fail "databases left after the clean-up: $left"

# Reads of 75 nt (nucleotides 101-175 of each sequence) hold no ORF of the
# default 30 codons: the run says so and names the option; at 20 codons
# every read finds the sequence it was cut from.
awk '/^>/ { if (s != "") print name "\n" substr(s, 101, 75); name = $1; s = ""; next } { s = s $0 }
     END { print name "\n" substr(s, 101, 75) }' "$FA" > reads.fa
expect_status 1 "$QUELMO" easy-search reads.fa "$FA" short.m8 tmp --search-type 2 -k 5
expect_contains out "Error: No query holds an ORF of --min-length 30 codons or more: nothing to search. Lower --min-length"
[ -e short.m8 ] && fail "a table was written for queries without ORFs"
expect_status 0 "$QUELMO" easy-search reads.fa "$FA" short.m8 tmp --search-type 2 -k 5 --min-length 20 --format-output "$COLUMNS"
# Searched by frames (--translation-mode 1), queries shorter than one codon
# have no frame: the run says so; one whole codon among them is searched.
printf '>q1\nAC\n>q2\nG\n' > tiny.fa
expect_status 1 "$QUELMO" easy-search tiny.fa "$FA" tiny.m8 tmp --search-type 2 --translation-mode 1 -k 5
expect_contains out "Error: No query holds a whole codon (3 nucleotides): nothing to search"
[ -e tiny.m8 ] && fail "a table was written for queries without a codon"
printf '>q3\nATG\n' >> tiny.fa
expect_status 0 "$QUELMO" easy-search tiny.fa "$FA" tiny.m8 tmp --search-type 2 --translation-mode 1 -k 5
FA=reads.fa self_hits short.m8
finish
