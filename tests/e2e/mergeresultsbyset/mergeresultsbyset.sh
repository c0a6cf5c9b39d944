# mergeresultsbyset: each set's entry is its members' result entries in line
# order (a member listed twice appears twice, a set without members gets an
# empty entry), the output type carries the extended flag, the same output
# with one thread and many, and a member the result lacks fails.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../clust/clust.inc"

tsvdb sets 6 "100 1|100 2|200 3|200 1|200 1|300 "
tsvdb results 5 "1 x|2 y|2 z|3 w"
for t in 1 3; do
  expect_status 0 "$QUELMO" mergeresultsbyset sets results out$t --threads $t
  [ "$(flat out$t)" = "== 100 x y z == 200 w x x == 300 " ] || fail "$t threads: $(flat out$t)"
done
[ "$(od -An -tx4 out1.dbtype | tr -d ' ')" = 00020005 ] || fail "output type is not 5 with flag 0x20000"

# a plain sequence database stands for its _clu (else _aln) companion
printf '>a\nAAAA\n>b\nCCCC\n>c\nDDDD\n>d\nEEEE\n' > s.fa
expect_status 0 "$QUELMO" createdb s.fa seqs
tsvdb seqs_aln 5 "1 aln1|2 aln2|3 aln3"
expect_status 0 "$QUELMO" mergeresultsbyset sets seqs viaaln
[ "$(flat viaaln)" = "== 100 aln1 aln2 == 200 aln3 aln1 aln1 == 300 " ] || fail "_aln companion: $(flat viaaln)"
tsvdb seqs_clu 6 "1 c1|2 c2|3 c3"
expect_status 0 "$QUELMO" mergeresultsbyset sets seqs viaclu
[ "$(flat viaclu)" = "== 100 c1 c2 == 200 c3 c1 c1 == 300 " ] || fail "_clu companion: $(flat viaclu)"

tsvdb badsets 6 "100 1|500 2|500 9"
expect_status 1 "$QUELMO" mergeresultsbyset badsets results bad
expect_contains err "Invalid key 9 in entry 1."
finish
