#!/bin/bash
# At -v 1 (errors only) a failing workflow step still says why: a module
# that ends on a refusal it states as a warning writes it at error level
# when it fails, and the workflow's "... died" line follows the reason.
. "$QUELMO_E2E_LIB"

awk 'BEGIN { srand(7); for (s = 1; s <= 2; s++) { printf ">n%d\n", s; for (i = 0; i < 600; i++) printf "%s", substr("ACGT", int(rand() * 4) + 1, 1); print "" } }' > nuc.fa
awk 'BEGIN { srand(8); print ">contig"; for (i = 0; i < 70000; i++) printf "%s", substr("ACGT", int(rand() * 4) + 1, 1); print "" }' > long.fa

# name|command line|reason on standard error|the step line on standard output
while IFS='|' read -r name args reason step; do
  [ -z "$name" ] && continue
  rm -rf tmp
  # shellcheck disable=SC2086
  expect_status 1 "$QUELMO" $args -v 1
  expect_contains "$T/err" "$reason"
  [ -z "$step" ] || expect_contains "$T/out" "$step"
done <<'ROWS'
linsearch without --search-type|easy-linsearch nuc.fa nuc.fa res.m8 tmp|Please provide the parameter --search-type 2 (translated) or 3 (nucleotide)|Error: createlinindex died
wrapped scoring of a long contig|easy-search long.fa long.fa res.m8 tmp --search-type 3 --wrapped-scoring 1|--wrapped-scoring aligns every query doubled and whole, but query contig has 70000 letters|Error: Search died
ROWS

# The module of the first row alone; and a warning that is no failure (the
# fall-back from link mode): at -v 1 a run that succeeds prints nothing.
expect_status 0 "$QUELMO" createdb nuc.fa nucdb -v 1
rm -rf tmp
expect_status 1 "$QUELMO" createlinindex nucdb tmp -v 1
expect_contains "$T/err" "Database nucdb is a nucleotide database."
fold -w 60 nuc.fa > multiline.fa
expect_status 0 "$QUELMO" createdb multiline.fa nucdb2 --createdb-mode 1 -v 1
[ -s "$T/err" ] && fail "a successful run at -v 1 wrote: $(head -c 200 "$T/err")"
expect_status 0 "$QUELMO" createdb multiline.fa nucdb3 --createdb-mode 1 -v 2
expect_contains "$T/out" "Multiline fasta can not be combined with --createdb-mode 1"
finish
