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
finish
