#!/bin/bash
# createseqfiledb: one entry of FASTA records per cluster within the size
# bounds, members in cluster-line order; the Vostra layout for the first one.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb S 1 MKV 'seqA desc' 2 MRV 'seqB' 3 MLL 'seqC x'
mkdb CLU 6 2 '2\n1\n' 3 '3\n' 5 ''

for threads in 1 3; do
  expect_status 0 "$QUELMO" createseqfiledb S CLU F$threads --threads $threads
  printf '2\t>seqB\nMRV\n>seqA desc\nMKV\n\n3\t>seqC x\nMLL\n\n' > want
  dump F$threads > got; expect_same got want
done
[ "$(word F1)" = 12 ] || fail "type word $(word F1)"

# Bounds: only pairs, only singletons.
expect_status 0 "$QUELMO" createseqfiledb S CLU MIN2 --min-sequences 2
printf '2\t>seqB\nMRV\n>seqA desc\nMKV\n\n' > want; dump MIN2 > got; expect_same got want
expect_status 0 "$QUELMO" createseqfiledb S CLU MAX1 --max-sequences 1
printf '3\t>seqC x\nMLL\n\n' > want; dump MAX1 > got; expect_same got want

# Vostra layout on a singleton.
expect_status 0 "$QUELMO" createseqfiledb S CLU VQ --vq-format --max-sequences 1
printf '3\t#seqC x\n>seqC_consensus\nMLL\n>seqC x\nMLL\n\n' > want; dump VQ > got; expect_same got want

# A member without a sequence names its cluster.
mkdb BAD 6 1 '1\n9\n'
expect_status 1 "$QUELMO" createseqfiledb S BAD OUT
expect_contains err "Entry 1 does not contain a sequence!"
finish
