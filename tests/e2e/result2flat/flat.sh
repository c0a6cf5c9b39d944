# result2flat: a ">name" line per entry and the entry's lines; with
# --use-fasta-header the full query header and target accessions in keyed results.
. "$QUELMO_E2E_LIB"
printf '>q1 first query\nMKVL\n>t1 a target\nAAAA\n>t2 another\nCCCC\n' > s.fa
expect_status 0 "$QUELMO" createdb s.fa s
# keys: q1=0, t1=1, t2=2; entry 0 has two hits, a line with an unknown key, an empty line
printf '0\t1\t50\t0.900\n0\t2\t40\t0.800\n0\t77\t30\t0.100\n0\t\n1\t1\t10\t1.000\n' > r.tsv
# (tsv2db refuses a blank line in a result table: the entries are written
# as generic ones and typed afterwards)
expect_status 0 "$QUELMO" tsv2db r.tsv aln --output-dbtype 12
printf '\005\000\000\000' > aln.dbtype
expect_status 0 "$QUELMO" result2flat s s aln plain.txt
printf '>q1\n1\t50\t0.900\n2\t40\t0.800\n77\t30\t0.100\n\n>t1\n1\t10\t1.000\n' > want
expect_same plain.txt want
expect_status 0 "$QUELMO" result2flat s s aln named.txt --use-fasta-header
printf '>q1 first query \nt1\t50\t0.900\nt2\t40\t0.800\n77\t30\t0.100\n\n>t1 a target \nt1\t10\t1.000\n' > want
expect_same named.txt want
[ ! -e plain.txt.index ] && [ ! -e plain.txt.dbtype ] || fail "flat output left database files"
# a generic database is copied line by line, only the entry names change
expect_status 0 "$QUELMO" tsv2db r.tsv gen --output-dbtype 12
expect_status 0 "$QUELMO" result2flat s s gen gen.txt --use-fasta-header
printf '>q1 first query \n1\t50\t0.900\n2\t40\t0.800\n77\t30\t0.100\n\n>t1 a target \n1\t10\t1.000\n' > want
expect_same gen.txt want
# more entries than one batch, formatted on several threads: the file keeps
# the entry order of the data and does not depend on the thread count
awk 'BEGIN { for (i = 0; i < 70000; i++) printf ">s%d\n%s\n", i, substr("MKVLAACDEFGHIKLMNPQRSTVWY", 1 + i % 20, 1 + i % 7) }' > many.fa
expect_status 0 "$QUELMO" createdb many.fa many --shuffle 0
expect_status 0 "$QUELMO" result2flat many many many many1.txt --threads 1
expect_same many1.txt many.fa
expect_status 0 "$QUELMO" result2flat many many many many3.txt --threads 3
expect_same many3.txt many.fa
# an unwritable output ends with an error
expect_status 1 "$QUELMO" result2flat s s aln /nonexistent/dir/out.txt
finish
