#!/bin/bash
# maskbygff: features masked with X by entry key, new keys from --id-offset in
# index-file order with the headers alongside, one-base features, features
# beyond their entry skipped (the neighbour stays intact), line rules, type
# filter, unknown seqids and unreadable GFF files refused, compressed input.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"
dump() { python3 "$DBTOOL" dump "$1" | paste - -; }

# Keys 9 and 5, in that order in the index file.
printf 'ACGTACGT\n\0TTTTGGGG\n\0' > s
printf '9\t0\t10\n5\t10\t10\n' > s.index
printf '\001\0\0\0' > s.dbtype
printf 'nine\n\0five\n\0' > s_h
printf '9\t0\t6\n5\t6\t6\n' > s_h.index
printf '\014\0\0\0' > s_h.dbtype
{
    printf '9\tsrc\tgene\t2\t4\t.\t+\t.\tID=a\n'
    printf '5\tsrc\tCDS\t8\t8\t.\t+\t.\tID=b\n'
    printf '5\tsrc\tgene\t6\t12\t.\t+\t.\tID=beyond\n'
    printf '9\tsrc\tgene\t0\t5\t.\t+\t.\tID=zero\n'
    printf '9\tsrc\tgene\t7\t7x\t.\t+\t.\tID=bad\n'
    printf '9\tsrc\tgene\t7\t8\t.\t+\t.\tID=#hash\n'
    printf '9\tsrc\tgene\t7\t8\t.\t+\n'
} > a.gff
expect_status 0 "$QUELMO" maskbygff a.gff s m --id-offset 100
printf '== 100\tAXXXACGT\n== 101\tTTTTGGGX\n' > want
dump m > got
expect_same got want
printf '== 100\tnine\n== 101\tfive\n' > want_h
dump m_h > got_h
expect_same got_h want_h
expect_contains out "lies outside 5 of length 8"
expect_contains out "Invalid sequence length in line 4!"
expect_contains out "Invalid end position format in line 5!"
expect_contains out "Invalid GFF format in line 7!"
grep -q "line 6" out && fail "a line with # was read"
[ "$(python3 "$DBTOOL" type m)" = 1 ] || fail "input type not kept"
cmp -s s <(printf 'ACGTACGT\n\0TTTTGGGG\n\0') || fail "input data changed"

# Type filter: the whole value must equal the type column.
expect_status 0 "$QUELMO" maskbygff a.gff s g --gff-type CDS
printf '== 0\tACGTACGT\n== 1\tTTTTGGGX\n' > want_g
dump g > got_g
expect_same got_g want_g
expect_status 0 "$QUELMO" maskbygff a.gff s none --gff-type gene,CDS
printf '== 0\tACGTACGT\n== 1\tTTTTGGGG\n' > want_none
dump none > got_none
expect_same got_none want_none

# Compressed input: masks reach the output.
printf '>x\nACGTACGT\n' > c.fa
expect_status 0 "$QUELMO" createdb c.fa c -v 1 --compressed 1
printf '0\tsrc\tgene\t1\t2\t.\t+\t.\tID=a\n' > c.gff
expect_status 0 "$QUELMO" maskbygff c.gff c cm
printf '== 0\tXXGTACGT\n' > want_c
dump cm > got_c
expect_same got_c want_c

# Unknown seqid: no output; unreadable GFF: an error, not an unmasked copy.
printf '7\tsrc\tgene\t1\t2\t.\t+\t.\tID=a\n' > x.gff
expect_status 1 "$QUELMO" maskbygff x.gff s bad
expect_contains err "GFF entry not found in input database: 7!"
[ -e bad.index ] && fail "output written despite an unknown seqid"
printf 'x' > unreadable.gff; chmod 000 unreadable.gff
if ! cat unreadable.gff > /dev/null 2>&1; then
    expect_status 1 "$QUELMO" maskbygff unreadable.gff s bad2
    expect_contains err "Could not open GFF file"
fi
finish
