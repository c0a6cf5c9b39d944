# A nucleotide query aligned with wrapped scoring is its doubled sequence:
# an alignment that crosses the query's origin lies in the second copy, with
# positions past qLen. The readers of alignment records take it (a record of
# a protein query with such positions is refused, see
# pipeline/impossible_records.sh), and convertalis prints what it holds.
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
# query A + B (300 nt); the target B[50:] + A[:100] runs over the origin
python3 -c "
import random
random.seed(3)
A = ''.join(random.choice('ACGT') for _ in range(150))
B = ''.join(random.choice('ACGT') for _ in range(150))
open('q.fa', 'w').write('>q\n' + A + B + '\n')
open('t.fa', 'w').write('>t\n' + B[50:] + A[:100] + '\n')
"
expect_status 0 "$QUELMO" createdb q.fa q
expect_status 0 "$QUELMO" createdb t.fa t
# the prefilter's hit: diagonal -100 (query 0 on target 100)
printf '0\t0\t200\t-100\n' > pref.tsv
expect_status 0 "$QUELMO" tsv2db pref.tsv pref --output-dbtype 7
expect_status 0 "$QUELMO" align q t pref aln --wrapped-scoring 1 -a
tr -d '\000' < aln | cut -f 5-11 > got
printf '200\t399\t300\t0\t199\t200\t200M\n' > want
expect_same got want
expect_status 0 "$QUELMO" convertalis q t aln o.m8 --search-type 3 --format-output query,target,qstart,qend,qlen,tstart,tend,tlen,alnlen,cigar
printf 'q\tt\t201\t400\t300\t1\t200\t200\t200\t200M\n' > want
expect_same o.m8 want
expect_status 0 "$QUELMO" sortresult aln sorted
expect_same sorted aln
expect_status 0 "$QUELMO" swapresults q t aln swapped

# A circular contig of 4,000 and the same contig rotated by 1,000, as it
# stands and reverse complemented: a wrapped search aligns the whole of each
# with the contig's second copy. qaln, taln, ppos and SAM read those letters
# from the contig (its second copy holds its letters again).
python3 -c "
import random
random.seed(6)
c = ''.join(random.choice('ACGT') for _ in range(4000))
r = c[1000:] + c[:1000]
open('circ.fa', 'w').write('>circ\n' + c + '\n')
open('rot.fa', 'w').write('>rot\n' + r + '\n>rotrc\n' + r[::-1].translate(str.maketrans('ACGT', 'TGCA')) + '\n')
"
expect_status 0 "$QUELMO" createdb circ.fa circ
expect_status 0 "$QUELMO" createdb rot.fa rot
expect_status 0 "$QUELMO" search circ rot wr tmp --search-type 3 -k 11 -a --wrapped-scoring 1
expect_status 0 "$QUELMO" convertalis circ rot wr w.m8 --search-type 3 \
    --format-output target,qstart,qend,tstart,tend,cigar,ppos,qaln,taln,tseq
awk -F'\t' '{ print $1, $2, $3, $4, $5, $6, $7, $8 == $9 && $9 == $10 }' w.m8 | sort > got
printf 'rot 1001 5000 1 4000 4000M 1.000 1\nrotrc 5000 1001 1 4000 4000M 1.000 1\n' > want
expect_same got want
expect_status 0 "$QUELMO" convertalis circ rot wr w.sam --search-type 3 --format-mode 1
# SAM holds the query's aligned segment, reverse complemented on the reverse
# strand: in both records the target's letters
grep -v '^@' w.sam | cut -f 3,10 | sort > got
awk '/^>/ { n = substr($0, 2); next } { print n "\t" $0 }' rot.fa | sort > want
expect_same got want

# A reverse-strand hit that the wrapped minus-strand piece holds from the
# first letter of its second copy on: that letter is the contig's last
# (position 2,000), not position 0, and every reader takes the record.
# The target is 1,200 nt of the contig's reverse complement, after 300 nt
# that mismatch the complement's end on that diagonal.
python3 -c "
import random
random.seed(7)
q = ''.join(random.choice('ACGT') for _ in range(2000))
r = q[::-1].translate(str.maketrans('ACGT', 'TGCA'))
swap = {'A': 'C', 'C': 'G', 'G': 'T', 'T': 'A'}
open('edge.fa', 'w').write('>edge\n' + q + '\n')
open('edget.fa', 'w').write('>edget\n' + ''.join(swap[c] for c in r[1700:]) + r[:1200] + '\n')
"
expect_status 0 "$QUELMO" createdb edge.fa edge
expect_status 0 "$QUELMO" createdb edget.fa edget
expect_status 0 "$QUELMO" search edge edget ew tmp --search-type 3 -k 12 -a --wrapped-scoring 1
expect_status 0 "$QUELMO" convertalis edge edget ew e.m8 --search-type 3 \
    --format-output qstart,qend,tstart,tend,cigar,qaln,taln
awk -F'\t' '{ print $1, $2, $3, $4, $5, $6 == $7 }' e.m8 > got
printf '2000 801 301 1500 1200M 1\n' > want
expect_same got want
expect_status 0 "$QUELMO" convertalis edge edget ew e.sam --search-type 3 --format-mode 1
expect_status 0 "$QUELMO" sortresult ew esorted
expect_status 0 "$QUELMO" swapresults edge edget ew eswapped
expect_status 0 "$QUELMO" convertalis edget edge eswapped es.m8 --search-type 3 --format-output tstart,tend,qstart,qend
printf '2000\t801\t301\t1500\n' > want
expect_same es.m8 want
finish
