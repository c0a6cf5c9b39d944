# result2dnamsa: rows on the query's columns for forward hits, insertions and
# deletions, reverse-strand targets and queries (complemented), a backtrace
# that runs past its target (gaps, no read beyond it), and --skip-query.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
MK="python3 $HERE/../msa2profile/mkdb.py"
printf '>q query\nACGTACGTAC\n>t target\nAACCGGTTRYAGT\n' > n.fa
expect_status 0 "$QUELMO" createdb n.fa n --dbtype 2
$MK res 5 '1\t10\t1.0\t0\t2\t5\t10\t0\t3\t13\t4M\n1\t10\t1.0\t0\t0\t2\t10\t0\t1\t13\tMIM\n1\t10\t1.0\t0\t0\t1\t10\t0\t2\t13\tMDM\n1\t10\t1.0\t0\t0\t3\t10\t9\t6\t13\t4M\n1\t10\t1.0\t0\t3\t0\t10\t0\t3\t13\t4M\n1\t10\t1.0\t0\t0\t3\t10\t11\t14\t13\t4M\n' ''
expect_status 0 "$QUELMO" result2dnamsa n n res msa --threads 2
expect_contains out "Query database size: 2 type: Nucleotide"
[ "$(od -An -tu4 msa.dbtype | tr -d ' ')" = 11 ] || fail "MSA type word"
printf '>q query\nACGTACGTAC\n>t target\n--AACC----\n>t target\nA-A-------\n>t target\nAC--------\n' > want
printf '>t target\nRYAA------\n>t target\nGGTT------\n>t target\nGT--------\n\000>t target\nAACCGGTTRYAGT\n\000' >> want
expect_same msa want
expect_status 0 "$QUELMO" result2dnamsa n n res skip --skip-query 1 --threads 1
printf '\000' > empty_entry
tail -c 1 skip > last
expect_same last empty_entry
head -c 9 skip > firstrow
[ "$(cat firstrow)" = ">t target" ] || fail "--skip-query kept the query block"
finish
