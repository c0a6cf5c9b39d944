# msa2result: member keys run on over the MSAs in data-file order, member
# sequences lose their gaps, each MSA gets one rescored consensus alignment
# per row; an MSA that fails writes nothing but keeps its key range; "ss_"
# rows of A3M leave the last key of their range unused.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/../align/dbdump.inc"
MK="python3 $HERE/../msa2profile/mkdb.py"
$MK msa 11 '>q one\nACDEFGHIKL\n>m1\nACDEF-HIKL\n>m2\nACDWFGHIKL\n' '>r\nMKVLA\n>s\nMKV-A\n' '>\nAC\n' '>solo\nWWWWW\n'
expect_status 0 "$QUELMO" msa2result msa seqs res --threads 2
expect_contains out "Invalid msa 2! Skipping entry."
[ "$(od -An -tu4 seqs.dbtype | tr -d ' ')" = 0 ] || fail "member sequence type word"
[ "$(od -An -tu4 res.dbtype | tr -d ' ')" = 5 ] || fail "result type word"
dump_db seqs > seqs.txt
printf 'ACDEFGHIKL\nACDEFHIKL\nACDWFGHIKL\nMKVLA\nMKVA\nWWWWW\n' > want_seqs.txt
expect_same seqs.txt want_seqs.txt
awk '{ print $1 }' seqs.index | sort -n | tr '\n' ' ' > keys
[ "$(cat keys)" = "0 1 2 3 4 6 " ] || fail "member keys: $(cat keys)"
dump_db seqs_h > heads.txt
printf 'q one\nm1\nm2\nr\ns\nsolo\n' > want_heads.txt
expect_same heads.txt want_heads.txt
awk '{ print $1 }' res.index | sort -n | tr '\n' ' ' > rkeys
[ "$(cat rkeys)" = "0 1 3 " ] || fail "result keys: $(cat rkeys)"
dump_db res > res.txt
awk -F'\t' 'NF != 11 { print; exit 1 }' res.txt || fail "result line layout"
cut -f1 res.txt | tr '\n' ' ' > targets
[ "$(cat targets)" = "0 1 2 3 4 6 " ] || fail "result targets: $(cat targets)"
# The query row against a consensus equal to it: identity 1 over all columns.
head -1 res.txt | cut -f3,5-11 > first
printf '1.000\t0\t9\t10\t0\t9\t10\t10M\n' > want_first
expect_same first want_first
# The row with a gap: an I state in that column before rescoring.
sed -n 2p res.txt | cut -f11 | grep -q 'I' || fail "gap column is not a query-only state"

$MK a3m 11 '>q\nACDEF\n>ss_pred\nCCCCC\n>m\nAC-xyEF\n' '>p\nWWW\n'
expect_status 0 "$QUELMO" msa2result a3m aseqs ares --msa-type 1 --threads 1
awk '{ print $1 }' aseqs.index | sort -n | tr '\n' ' ' > akeys
[ "$(cat akeys)" = "0 1 3 " ] || fail "ss_ row keys: $(cat akeys)"
dump_db aseqs | sed -n 2p > arow
[ "$(cat arow)" = "ACxyEF" ] || fail "A3M member sequence: $(cat arow)"
finish
