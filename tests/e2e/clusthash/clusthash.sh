# clusthash: identical and nearly identical sequences of equal length are
# linked by the first of them in file order; other lengths and other hashes
# never; nucleotide reverse complements share a hash but link only when their
# forward strands agree; an empty database gives an empty result.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
DBTOOL="$HERE/../pipeline/dbtool.py"

S=$(printf 'MKVLAAGIVALLLAAGCSSSKEETPAATPAAAPAEEKAAS%.0s' 1 2 3 | cut -c1-100)
# position 45 is A; S falls into the same reduced letter, L into another
SAME=$(printf '%s' "$S" | cut -c1-44)S$(printf '%s' "$S" | cut -c46-)
OTHER=$(printf '%s' "$S" | cut -c1-44)L$(printf '%s' "$S" | cut -c46-)
printf '>a\n%s\n>b\n%s\n>c\n%s\n>d\n%s\n>e\n%s\n' "$S" "$S" "$SAME" "$OTHER" "$(printf '%s' "$S" | cut -c1-99)" > aa.fa
expect_status 0 "$QUELMO" createdb aa.fa aa
expect_status 0 "$QUELMO" clusthash aa aah --threads 3
expect_contains out "Found 3 unique hashes"
[ "$(python3 "$DBTOOL" type aah)" = 5 ] || fail "clusthash output is not an alignment database"
python3 "$DBTOOL" dump aah > aah.txt
cat > want.txt <<'W'
== 0
0	255	1.00	0	0	99	100	0	99	100
1	255	1.000	0	0	99	100	0	99	100
2	255	0.990	0	0	99	100	0	99	100
== 1
1	255	1.00	0	0	99	100	0	99	100
== 2
2	255	1.00	0	0	99	100	0	99	100
== 3
3	255	1.00	0	0	99	100	0	99	100
== 4
4	255	1.00	0	0	98	99	0	98	99
W
expect_same want.txt aah.txt
# the threshold is inclusive: 0.99 links, a stricter one does not
expect_status 0 "$QUELMO" clusthash aa aah1 --min-seq-id 1.0
python3 "$DBTOOL" dump aah1 | grep -q '^2	255	0.990' && fail "0.99 identity linked with --min-seq-id 1.0"
expect_status 0 "$QUELMO" clust aa aah clu
[ "$(python3 "$DBTOOL" dump clu | grep -c '^==')" = 3 ] || fail "clust of the hash links is not 3 clusters"

# nucleotides: the reverse complement shares the hash, its forward strand differs
printf '>f\nAACCGGTTACGTAAAC\n>r\nGTTTACGTAACCGGTT\n>g\nAACCGGTTACGTAAAC\n' > nt.fa
expect_status 0 "$QUELMO" createdb nt.fa nt
expect_status 0 "$QUELMO" clusthash nt nth
expect_contains out "Found 1 unique hashes"
python3 "$DBTOOL" dump nth | tr '\n' ' ' > nth.txt
grep -q '== 0 0	255	1.00	0	0	15	16	0	15	16 2	255	1.000' nth.txt || fail "identical nucleotide sequences not linked"
grep -q '== 1 1	255	1.00	0	0	15	16	0	15	16 == 2' nth.txt || fail "reverse complement linked"

# empty input: an empty result
: > none; : > none.index; printf '\000\000\000\000' > none.dbtype
expect_status 0 "$QUELMO" clusthash none noneh
[ -f noneh.dbtype ] || fail "no result for an empty database"
[ -s noneh.index ] && fail "entries for an empty database"
finish
