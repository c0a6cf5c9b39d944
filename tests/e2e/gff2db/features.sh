#!/bin/bash
# gff2db: features cut by their GFF3 positions (reverse-complemented off "+"),
# ORF headers with the GFF positions, lookup names and .source, type
# selection with counts, one-base features, features outside their sequence
# and malformed lines skipped with warnings, unknown seqids refused.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"
dump() { python3 "$DBTOOL" dump "$1" | paste - -; }

printf '>chr1 first\nACGTACGT\n>chr2\nAAAACCCCGGGGTTTT\n' > g.fa
expect_status 0 "$QUELMO" createdb g.fa g -v 1 --dbtype 2
{
    printf '##gff-version 3\n'
    printf 'chr1\tsrc\tgene\t3\t5\t.\t+\t.\tID=g1\n'
    printf 'chr1\tsrc\tgene\t3\t5\t.\t-\t.\tID=g2\n'
    printf 'chr2\tsrc\tCDS\t7\t7\t.\t.\t.\tID=c1\n'
    printf 'chr2\tsrc\tCDS\t10\t20\t.\t+\t.\tID=c2\n'
    printf 'chr2\tsrc\tCDS\t0\t4\t.\t+\t.\tID=c3\n'
    printf 'chr2\t\tsrc\texon\t\t13\t16\t.\t+\t.\tID=e1\n'
    printf 'short\tline\n'
    printf 'chr2\tsrc\tgene\t2\t3\t.\t+\t.\tID=z'
} > a.gff
expect_status 0 "$QUELMO" gff2db a.gff g reg -v 3
printf '== 0\tGTA\n== 1\tTAC\n== 2\tG\n== 3\tTTTT\n== 4\tAA\n' > want
dump reg > got
expect_same got want
printf '== 0\t0\t3+2\n== 1\t0\t5-2\n== 2\t1\t7-0\n== 3\t1\t13+3\n== 4\t1\t2+1\n' > want_h
dump reg_h > got_h
expect_same got_h want_h
printf '0\tchr1_0_3_5\t0\n1\tchr1_1_5_3\t0\n2\tchr2_2_7_7\t0\n3\tchr2_3_13_16\t0\n4\tchr2_4_2_3\t0\n' > want_lookup
expect_same reg.lookup want_lookup
printf '0\ta.gff\n' > want_source
expect_same reg.source want_source
[ -e reg.lookup.index ] && fail "lookup index left behind"
[ "$(python3 "$DBTOOL" type reg)" = 1 ] || fail "regions are not nucleotides"
expect_contains out "No feature types given. All features will be extracted"
expect_contains out "lies outside chr2 of length 16"
expect_contains out "Invalid sequence length in line 6"
expect_contains out "Not enough columns in GFF file"
expect_contains out "5 features were extracted"

# Type selection with counts in the order given.
{
    printf 'chr2\tsrc\tCDS\t1\t4\t.\t+\t.\tID=c1\n'
    printf 'chr2\tsrc\texon\t5\t8\t.\t+\t.\tID=e1\n'
    printf 'chr2\tsrc\tCDS\t9\t12\t.\t+\t.\tID=c2\n'
} > b.gff
expect_status 0 "$QUELMO" gff2db b.gff g typed --gff-type CDS,gene
printf '== 0\tAAAA\n== 1\tGGGG\n' > want_typed
dump typed > got_typed
expect_same got_typed want_typed
expect_contains out "Found these feature types and counts:"
expect_contains out " - CDS: 2"
expect_contains out " - gene: 0"

# Two files: keys run on, ordinals restart, one .source line per file.
expect_status 0 "$QUELMO" gff2db a.gff b.gff g two --threads 1 --gff-type CDS
printf '0\tchr2_0_7_7\t0\n1\tchr2_0_1_4\t1\n2\tchr2_1_9_12\t1\n' > want_two
expect_same two.lookup want_two
printf '0\ta.gff\n1\tb.gff\n' > want_two_source
expect_same two.source want_two_source

# A seqid the database does not know ends the run.
printf 'chrX\tsrc\tgene\t1\t2\t.\t+\t.\tID=x\n' > x.gff
expect_status 1 "$QUELMO" gff2db x.gff g bad
expect_contains err "GFF entry not found in database lookup: chrX"
finish
