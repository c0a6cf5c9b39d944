# offsetalignment maps hits of ORF pieces back onto their contigs: plus and
# minus strand, translated and nucleotide positions, target pieces onto
# target contigs, per-contig entries, --merge-query 0, and chaining.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
bases() { awk -v n="$1" 'BEGIN { s = ""; while (length(s) < n) s = s "ACGTTGCA"; print substr(s, 1, n) }'; }
printf '>c0\n%s\n>c1\n%s\n>c2\n%s\n' "$(bases 600)" "$(bases 300)" "$(bases 90)" > contigs.fa
expect_status 0 "$QUELMO" createdb contigs.fa c
# query pieces: key 0 on contig 0 from 100 (plus), key 1 on contig 0 from 500
# (minus), key 2 on contig 1 from 10; contig 2 has no piece
printf '>0\t100+29\nMKVLAWTTPL\n>0\t500-29\nMKVLAWTTPL\n>1\t10+29\nMKVLAWTTPL\n' > pieces.fa
expect_status 0 "$QUELMO" createdb pieces.fa qo
printf '>p1\nMKVLAWTTPLGG\n' > prot.fa
expect_status 0 "$QUELMO" createdb prot.fa p
# piece alignments against the protein (positions count codons)
printf '0\t0\t40\t0.900\t1.000E-10\t0\t9\t10\t0\t9\t12\t3M1I2D4M\n1\t0\t30\t0.800\t1.000E-05\t0\t9\t10\t1\t10\t12\t10M\n2\t0\t20\t0.700\t1.000E-03\t2\t5\t10\t2\t5\t12\t4M\n' > aln.tsv
expect_status 0 "$QUELMO" tsv2db aln.tsv aln --output-dbtype 5
expect_status 0 "$QUELMO" offsetalignment c qo p p aln res --search-type 2 --threads 2
dump_db res > got
printf '0\t40\t0.900\t1.000E-10\t100\t129\t600\t0\t9\t12\t100\t129\t-1\t-1\t3M1I2D4M\n0\t30\t0.800\t1.000E-05\t500\t471\t600\t1\t10\t12\t500\t471\t-1\t-1\t10M\n0\t20\t0.700\t1.000E-03\t16\t27\t300\t2\t5\t12\t10\t39\t-1\t-1\t4M\n' > want
expect_same got want
[ "$(cut -f1 res.index | tr '\n' ' ')" = "0 1 2 " ] || fail "one entry per contig, contig 2 empty"
# translated nucleotide alignment: the backtrace runs count codons too
# (targets are then the same pieces of the nucleotide contigs, 10 codons long)
printf '0\t0\t40\t0.900\t1.000E-10\t0\t9\t10\t0\t9\t10\t3M1I2D4M\n1\t0\t30\t0.800\t1.000E-05\t0\t9\t10\t0\t9\t10\t10M\n2\t0\t20\t0.700\t1.000E-03\t2\t5\t10\t2\t5\t10\t4M\n' > alnq.tsv
expect_status 0 "$QUELMO" tsv2db alnq.tsv alnq --output-dbtype 5
expect_status 0 "$QUELMO" offsetalignment c qo c qo alnq out4 --search-type 4
dump_db out4 | head -n 1 | cut -f 1,8,9,10,15 > got
[ "$(cat got)" = "$(printf '0\t100\t129\t600\t9M3I6D12M')" ] || fail "codon backtrace: $(cat got)"
expect_status 0 "$QUELMO" offsetalignment c qo c qo alnq out2 --search-type 2
[ "$(dump_db out2 | head -n 1 | cut -f 15)" = "3M1I2D4M" ] || fail "backtrace kept with --search-type 2"
# one entry per piece, under the contig key
expect_status 0 "$QUELMO" offsetalignment c qo p p aln out0 --search-type 2 --merge-query 0
[ "$(cut -f1 out0.index | sort -n | tr '\n' ' ')" = "0 0 1 " ] || fail "per-piece entries"
# the hits as found, but with the lengths of the contigs their positions are
# mapped onto (a piece's length beside a contig position is a record every
# reader refuses)
[ "$(dump_db out0 | cut -f 7,10 | tr '\n' ' ')" = "$(printf '600\t12 600\t12 300\t12 ')" ] ||
    fail "contig lengths without merging: $(dump_db out0 | cut -f 7,10 | tr '\n' ' ')"

# nucleotide search: pieces of nucleotide contigs on both sides
printf '>0\t100+49\n%s\n>0\t500-49\n%s\n' "$(bases 50)" "$(bases 50)" > npieces.fa
expect_status 0 "$QUELMO" createdb npieces.fa no
printf '0\t1\t40\t0.900\t1.000E-10\t5\t45\t50\t5\t45\t50\t41M\n' > naln.tsv
expect_status 0 "$QUELMO" tsv2db naln.tsv naln --output-dbtype 5
expect_status 0 "$QUELMO" offsetalignment c no c no naln nout --search-type 3
dump_db nout | cut -f 1,5-14 > got
printf '0\t105\t145\t600\t495\t455\t600\t100\t149\t500\t451\n' > want
expect_same got want

# chaining: overlapping hits on one diagonal join; another diagonal stays apart
# (the query is the one piece of w, 300 long)
printf '0\t0\t40\t0.900\t1.000E-10\t10\t60\t300\t110\t160\t300\t51M\n0\t0\t30\t0.800\t1.000E-05\t50\t100\t300\t150\t200\t300\t51M\n0\t0\t20\t0.700\t1.000E-03\t5\t20\t300\t50\t65\t300\t16M\n' > chain.tsv
printf '>0\t0+299\n%s\n' "$(bases 300)" > whole.fa
expect_status 0 "$QUELMO" createdb whole.fa w
expect_status 0 "$QUELMO" tsv2db chain.tsv chain --output-dbtype 5
expect_status 0 "$QUELMO" offsetalignment c w c w chain chained --search-type 3 --chain-alignments 1
dump_db chained | cut -f 2,5,6,8,9 > got
printf '40\t10\t100\t110\t200\n20\t5\t20\t50\t65\n' > want
expect_same got want

# Score-only records (start -1: only the ends were computed) keep start -1
# on the contig; the ends are mapped, and the ORF columns tell the strands.
# Pieces at the contig ends: one on the plus strand from 1 (within the first
# codon, as in reads), one on the minus strand from the last position of
# contig 2 (90 long). The second line of each piece is one of the LCA
# search's second pass: the best hit's region (8 and 36 residues; the
# second would map off the contig) in its query fields, which keep their
# positions.
printf '>0\t1+29\nMKVLAWTTPL\n>2\t89-29\nMKVLAWTTPL\n' > so.fa
expect_status 0 "$QUELMO" createdb so.fa so
printf '%s\n' '0	1	30	0.800	1.000E-05	-1	9	10	-1	9	10' '0	1	25	0.700	1.000E-03	-1	7	8	-1	9	10' \
    '1	0	20	0.600	1.000E-02	-1	4	10	-1	4	10' '1	0	15	0.500	1.000E-01	-1	35	36	-1	4	10' > saln.tsv
expect_status 0 "$QUELMO" tsv2db saln.tsv saln --output-dbtype 5
expect_status 0 "$QUELMO" offsetalignment c so c so saln sres --search-type 2
dump_db sres > got
printf '%s\n' '2	30	0.800	1.000E-05	-1	30	600	-1	60	90	1	30	89	60' \
    '2	25	0.700	1.000E-03	-1	7	600	-1	60	90	1	30	89	60' \
    '0	20	0.600	1.000E-02	-1	75	90	-1	15	600	89	60	1	30' \
    '0	15	0.500	1.000E-01	-1	35	90	-1	15	600	89	60	1	30' > want
expect_same got want
# the same records with their starts computed (0) map onto the pieces' starts
sed 's/\t-1\t/\t0\t/g' saln.tsv > caln.tsv
expect_status 0 "$QUELMO" tsv2db caln.tsv caln --output-dbtype 5
expect_status 0 "$QUELMO" offsetalignment c so c so caln cres --search-type 2
dump_db cres | cut -f 5,8 | tr '\t\n' '  ' > got
[ "$(cat got)" = "1 89 0 89 89 1 0 1 " ] || fail "computed starts: $(cat got)"

# A piece hit that fits its piece but maps past the end of its contig (a
# piece said to start at 590 of 600) is refused, and nothing is written.
printf '>0\t590+29\nMKVLAWTTPL\n' > past.fa
expect_status 0 "$QUELMO" createdb past.fa po
printf '0\t0\t40\t0.900\t1.000E-10\t0\t9\t10\t0\t9\t12\t10M\n' > past.tsv
expect_status 0 "$QUELMO" tsv2db past.tsv pastaln --output-dbtype 5
expect_status 1 "$QUELMO" offsetalignment c po p p pastaln pastres --search-type 2
expect_contains err 'Corrupt result entry 0 in database pastaln: the line "0	40	0.900	1.000E-10	0	9	10	0	9	12	10M" maps outside query sequence 0'
[ ! -e pastres.dbtype ] || fail "a refused run left a finished output"
finish
