# convertalis --format-mode 1: SAM that samtools accepts, one @SQ line per
# target, reverse-strand and one-residue hits, tripled CIGAR runs for
# translated hits, and a mapping quality that never wraps for a negative score.
. "$QUELMO_E2E_LIB"
command -v samtools > /dev/null || { echo "SKIP: samtools is not installed"; exit 0; }
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln -a
expect_status 0 "$QUELMO" convertalis q q aln out.sam --format-mode 1 --threads 4
expect_status 0 samtools view -h out.sam
[ "$(head -n 1 out.sam)" = "$(printf '@HD\tVN:1.4\tSO:queryname')" ] || fail "first header line"
hits=$(cat aln.[0-9]* | tr '\0' '\n' | grep -c .)
[ "$(samtools view -c out.sam)" -eq "$hits" ] || fail "one record per hit"
expect_status 0 "$QUELMO" convertalis q q aln out.m8 --format-output target,tlen
sort -u out.m8 | awk -F'\t' '{ print "@SQ\tSN:" $1 "\tLN:" $2 }' | sort > want.sq
grep '^@SQ' out.sam | sort > got.sq
expect_same got.sq want.sq
[ "$(grep -c '^@SQ' out.sam)" -eq "$(sort -u got.sq | wc -l)" ] || fail "a target listed twice"
# one primary record per query with hits, the others secondary
[ "$(samtools view -c -F 256 out.sam)" -eq "$(grep -v '^@' out.sam | cut -f 1 | sort -u | wc -l)" ] || fail "one primary per query"
[ "$(samtools view -c -f 256 out.sam)" -eq "$((hits - $(grep -v '^@' out.sam | cut -f 1 | sort -u | wc -l)))" ] ||
  fail "the other records secondary"
# same records with one thread
expect_status 0 "$QUELMO" convertalis q q aln one.sam --format-mode 1 --threads 1
grep -v '^@' out.sam | sort > a; grep -v '^@' one.sam | sort > b
expect_same a b

# hand-made nucleotide hits: reverse, one residue, negative bit score; the
# first of a query's hits is its primary alignment, the others secondary
printf '>r1\nACGTACGTAA\n>r2\nGGGTTTCCCAAA\n' > nucl.fa
expect_status 0 "$QUELMO" createdb nucl.fa n
printf '0\t1\t20\t1.000\t1E-5\t4\t1\t10\t2\t5\t12\t4M\n0\t1\t5\t1.000\t1E-2\t5\t5\t10\t3\t3\t12\t1M\n0\t1\t-3\t0.500\t9E+1\t0\t3\t10\t0\t3\t12\t4M\n' > nhits.tsv
expect_status 0 "$QUELMO" tsv2db nhits.tsv naln --output-dbtype 5
expect_status 1 "$QUELMO" convertalis n n naln n.sam --format-mode 1
expect_contains out "It is unclear from the input if a translated or nucleotide search was performed"
expect_status 0 "$QUELMO" convertalis n n naln n.sam --format-mode 1 --search-type 3
expect_status 0 samtools view n.sam
grep -v '^@' n.sam | cut -f 2,4,5,6,10 > got
printf '16\t3\t%s\t4M\tTACG\n272\t4\t%s\t1M\tG\n256\t1\t0\t4M\tACGT\n' "$(awk -F'\t' 'NR == 1 { print $3 }' got)" \
  "$(awk -F'\t' 'NR == 2 { print $3 }' got)" > want
expect_same got want
awk -F'\t' 'NR <= 2 && ($3 < 4 || $3 > 254) { exit 1 }' got || fail "mapping quality out of range"

# translated: nucleotide query against a protein target, CIGAR runs tripled
printf '>p1\nMKVLAW\n' > prot.fa
expect_status 0 "$QUELMO" createdb prot.fa p
printf '0\t0\t30\t1.000\t1E-5\t0\t8\t10\t0\t2\t6\t3M\n' > thits.tsv
expect_status 0 "$QUELMO" tsv2db thits.tsv taln --output-dbtype 5
expect_status 0 "$QUELMO" convertalis n p taln t.sam --format-mode 1
expect_status 0 samtools view t.sam
[ "$(grep -v '^@' t.sam | cut -f 6,10)" = "$(printf '9M\tACGTACGTA')" ] || fail "translated record"
expect_status 0 "$QUELMO" convertalis n p taln t.tsv --format-output cigar,qaln,taln
[ "$(cat t.tsv)" = "$(printf '3M\tTYV\tMKV')" ] || fail "translated columns: $(cat t.tsv)"

# no hits at all: the @HD line alone
expect_status 0 "$QUELMO" prefilter q p ppref
expect_status 0 "$QUELMO" align q p ppref none -a
expect_status 0 "$QUELMO" convertalis q p none none.sam --format-mode 1
[ "$(cat none.sam)" = "$(printf '@HD\tVN:1.4\tSO:queryname')" ] || fail "empty result SAM"
finish
