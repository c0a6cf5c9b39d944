#!/bin/bash
# masksequence: upper case unless masked (X and N always show lower case),
# repeat runs longer than the limit, lower-case input kept on request, tantan
# masking of a low-complexity stretch, folded letters keep their own letter,
# companions linked, profiles refused.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"
dump() { python3 "$DBTOOL" dump "$1" | paste - -; }

printf '>a\nMKVLAAAAAKLMNPQRST\n>b\nacdXBZJmkk\n' > p.fa
expect_status 0 "$QUELMO" createdb p.fa p -v 1
expect_status 0 "$QUELMO" masksequence p plain --mask 0
printf '== 0\tMKVLAAAAAKLMNPQRST\n== 1\tACDxBZJMKK\n' > want
dump plain > got
expect_same got want
expect_status 0 "$QUELMO" masksequence p lower --mask 0 --mask-lower-case 1
printf '== 0\tMKVLAAAAAKLMNPQRST\n== 1\tacdxBZJmkk\n' > want_lower
dump lower > got_lower
expect_same got_lower want_lower
# A run of five A is longer than 4, a run of two K is not.
expect_status 0 "$QUELMO" masksequence p runs --mask 0 --mask-n-repeat 4
printf '== 0\tMKVLaaaaaKLMNPQRST\n== 1\tACDxBZJMKK\n' > want_runs
dump runs > got_runs
expect_same got_runs want_runs
expect_status 0 "$QUELMO" masksequence p runs5 --mask 0 --mask-n-repeat 5
dump runs5 > got_runs5
expect_same got_runs5 want
[ "$(readlink plain_h)" = "$T/p_h" ] || fail "header database not linked"
[ "$(python3 "$DBTOOL" type plain)" = 0 ] || fail "type not kept"

# tantan hides a long low-complexity stretch and leaves the flanks.
printf '>t\nMKVLWYHEDCRST%sFPGNIKAWLSEV\n' "$(printf 'Q%.0s' $(seq 1 40))" > t.fa
expect_status 0 "$QUELMO" createdb t.fa t -v 1
expect_status 0 "$QUELMO" masksequence t tm --threads 2
python3 "$DBTOOL" dump tm | tail -n 1 > tm.txt
grep -q '^MKVLWYHEDCRST.*qqqqqqqqqqqqqqqqqqqq.*FPGNIKAWLSEV$' tm.txt || fail "tantan masking: $(cat tm.txt)"

# Nucleotides: N is the X code.
printf '>n\nACGTNNACGTTTTTT\n' > n.fa
expect_status 0 "$QUELMO" createdb n.fa n -v 1 --dbtype 2
expect_status 0 "$QUELMO" masksequence n nm --mask 0 --mask-n-repeat 5
printf '== 0\tACGTnnACGtttttt\n' > want_n
dump nm > got_n
expect_same got_n want_n

printf 'xxxxxxxxxxxxxxxxxxxxxxxxx\0' > prof; printf '0\t0\t26\n' > prof.index; printf '\002\0\0\0' > prof.dbtype
expect_status 1 "$QUELMO" masksequence prof pm
expect_contains err "needs an amino-acid or nucleotide database"
finish
