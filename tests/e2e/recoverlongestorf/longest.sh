#!/bin/bash
# recoverlongestorf: the longest ORF of each contig whose searched ORFs all
# came back empty; contigs with a hit or not searched give nothing; an ORF
# without a header and a contig without ORFs are errors.
. "$QUELMO_E2E_LIB"

# ORF headers: contig 1 has ORFs 10 (300), 11 (450), 12 (450); contig 2 has
# 20 (90) and 21 (30); contig 3 has 30 (60); contig 4 has 40 (99).
printf '1\t0+299\n\0001\t1000-449\n\0001\t2000+449\n\0002\t0+89\n\0002\t100+29\n\0003\t0+59\n\0004\t0+98\n\0' > o_h
python3 - <<'P'
data = open("o_h", "rb").read().split(b"\0")[:-1]
keys = [10, 11, 12, 20, 21, 30, 40]
off, out = 0, []
for k, d in zip(keys, data):
    out.append("%d\t%d\t%d\n" % (k, off, len(d) + 1)); off += len(d) + 1
open("o_h.index", "w").write("".join(out))
P
printf '\014\0\0\0' > o_h.dbtype
printf 'X\n\0' > o; awk '{ print $1 "\t0\t3" }' o_h.index > o.index; printf '\0\0\0\0' > o.dbtype
# Results: contig 1 searched, no hits (one entry present but empty); contig 2
# has a hit on its short ORF; contig 3 searched, empty; contig 4 not searched.
printf '\0\0005\t10\n\0\0' > r
printf '10\t0\t1\n12\t1\t1\n21\t2\t4\n20\t6\t1\n30\t7\t1\n' > r.index
printf '\007\0\0\0' > r.dbtype
expect_status 0 "$QUELMO" recoverlongestorf o r out.tsv --threads 4
printf '11\n30\n' > want
expect_same out.tsv want
[ -e out.tsv.index ] && fail "index left beside the text output"
[ -e out.tsv.dbtype ] && fail "type file written for the text output"
expect_status 0 "$QUELMO" recoverlongestorf o r out1.tsv --threads 1
expect_same out1.tsv want

# No results at all: empty file.
: > e; : > e.index; printf '\007\0\0\0' > e.dbtype
expect_status 0 "$QUELMO" recoverlongestorf o e empty.tsv
[ -s empty.tsv ] && fail "output for results of no ORF"
[ -e empty.tsv ] || fail "no output file"

# A result key without ORF header.
printf '10\t0\t1\n99\t1\t1\n' > r.index
expect_status 1 "$QUELMO" recoverlongestorf o r bad.tsv
expect_contains err "Invalid database read"
finish
