# extractdomains: query domains carried over to the MSA members (identifiers
# with their Split= value, consensus rows left out), a member whose row starts
# past a domain maps nothing, a region whose capped end lies before its start
# is rejected; keys without an MSA or without domain lines are skipped.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
MK="python3 $HERE/../msa2profile/mkdb.py"
Q=MKVLAAGIVGLLLAQSTWAE
M=">query\n$Q\n>mem1 Split=3 x\n$Q\n>consensus_abc\n$Q\n>mem2\n----------LLLAQSTWAE\n>mem3 Split=0 y\n$Q\n>mem4 foo Split=3\n$Q\n"
$MK msa 11 "$M" "$M" "$M"
$MK dom 5 'query\tPF1\t0\t10\t20\t1\t10\t50\t1e-10\nquery\tPF2\t10\t20\t20\t5\t15\t10\t1e-5\n' \
  'query\tPF1\t0\t10\t20\t1\t10\t50\t1e-10\n' ''
expect_status 0 "$QUELMO" extractdomains dom msa doms --threads 2
expect_contains out "Can not map any entries for entry 2!"
[ "$(od -An -tu4 doms.dbtype | tr -d ' ')" = 5 ] || fail "domain output type word"
awk '{ print $1 }' doms.index | tr '\n' ' ' > keys
[ "$(cat keys)" = "0 1 " ] || fail "output keys: $(cat keys)"
tail -c +"$(($(awk '$1 == 0 { print $2 }' doms.index) + 1))" doms | head -c "$(awk '$1 == 0 { print $3 }' doms.index)" |
  tr -d '\000' > doms.txt
cut -f1-8 doms.txt > regions
cat > want <<'W'
query	PF1	0	9	20	1	10	50
query	PF2	10	19	20	5	15	10
mem1_3	PF1	0	9	20	1	10	50
mem1_3	PF2	10	19	20	5	15	10
mem3	PF1	0	9	20	1	10	50
mem3	PF2	10	19	20	5	15	10
mem4	PF1	0	9	20	1	10	50
mem4	PF2	10	19	20	5	15	10
W
expect_same regions want
awk -F'\t' '$9 + 0 >= 0.001 || $9 !~ /^[0-9.]+e-[0-9]+$/ { print; exit 1 }' doms.txt || fail "e-values"
# Every member row equals the query, so every region has the query's e-value.
[ "$(cut -f9 doms.txt | sort -u | wc -l)" -eq 2 ] || fail "equal rows with different e-values"

# A key whose MSA is missing is skipped with a warning.
$MK dom2 5 '' '' '' 'query\tPF1\t0\t10\t20\t1\t10\t50\t1e-10\n'
expect_status 0 "$QUELMO" extractdomains dom2 msa doms2 --threads 1
expect_contains out "Can not find MSA for key 3!"
finish
