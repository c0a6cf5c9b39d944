# createclusearchdb: O holds the representatives, O_seq every clustered
# sequence (members in ".1", representatives through the ".0" link to O)
# with the same bytes as the input under each key, the same for the headers,
# O_clu the clustering, and the companion files linked under O_seq.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
DBTOOL="$HERE/../pipeline/dbtool.py"

printf '>a\nAAAA\n>b\nCCCCC\n>c\nDDDDDD\n>d\nEEEEEEE\n>e\nFFF\n' > s.fa
expect_status 0 "$QUELMO" createdb s.fa seqs
# clusters 1 {1 0 2}, 3 {3}; 4 is in no cluster
printf '1\t1\n1\t0\n1\t2\n3\t3\n' > c.tsv
expect_status 0 "$QUELMO" tsv2db c.tsv clu --output-dbtype 6
expect_status 0 "$QUELMO" createclusearchdb seqs clu out --threads 2

[ "$(python3 "$DBTOOL" dump out | tr '\n' ' ')" = "== 1 CCCCC == 3 EEEEEEE " ] || fail "representatives"
[ -L out_seq.0 ] || fail "out_seq.0 is not a link"
[ "$(readlink out_seq.0)" = out ] || fail "out_seq.0 does not point at out"
[ -f out_seq.1 ] || fail "no member data file"
cut -f1 out_seq.index | tr '\n' ' ' > keys
[ "$(cat keys)" = "0 1 2 3 " ] || fail "joint index keys: $(cat keys)"
python3 "$DBTOOL" dump seqs | awk '/^== 4/{skip = 1; next} /^== /{skip = 0} !skip' > want_seq
python3 "$DBTOOL" dump out_seq > got_seq
expect_same want_seq got_seq
python3 "$DBTOOL" dump seqs_h | awk '/^== 4/{skip = 1; next} /^== /{skip = 0} !skip' > want_h
python3 "$DBTOOL" dump out_seq_h > got_h
expect_same want_h got_h
python3 "$DBTOOL" check out_seq || fail "out_seq is not a sound database"
cmp -s clu out_clu && cmp -s clu.index out_clu.index || fail "out_clu is not a copy of the clustering"
[ -L out_seq.lookup ] && [ -f out.lookup ] || fail "lookup not carried over"

# compressed input: the entries' text, not their frames, is split
expect_status 0 "$QUELMO" compress seqs seqsz
expect_status 0 "$QUELMO" createclusearchdb seqsz clu outz --db-suffix-list ""
python3 "$DBTOOL" dump outz_seq > got_z
expect_same want_seq got_z

# no further suffixes: no header databases
expect_status 0 "$QUELMO" createclusearchdb seqs clu bare --db-suffix-list ""
[ -e bare_h ] && fail "headers written with an empty suffix list"
[ -e bare_seq.index ] || fail "bare_seq missing"
finish
