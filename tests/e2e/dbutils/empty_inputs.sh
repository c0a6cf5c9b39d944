#!/bin/bash
# Every line-based utility on an empty database (no entries, empty data
# file) with more threads than bytes: exit 0 and an empty, well-formed output.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb S 1 MKV h1
mkdb E 6
: > keys
run() { # output, command line...
  out=$1; shift
  expect_status 0 "$QUELMO" "$@" --threads 8
  [ -e "$out.index" ] && [ -s "$out.index" ] && fail "$* wrote index lines"
}
run F filterdb E F --extract-lines 1
run D subtractdbs E E D
run P prefixid E P
run A apply E A -- cat
run R result2repseq S E R
run Q createseqfiledb S E Q
expect_status 0 "$QUELMO" createtsv S E t.tsv --threads 8
[ -s t.tsv ] && fail "createtsv wrote rows"
expect_status 0 "$QUELMO" mergedbs E M E
[ -s M.index ] && fail "mergedbs wrote entries"
expect_status 0 "$QUELMO" createsubdb keys S SUB
[ -s SUB.index ] && fail "createsubdb wrote entries"
expect_status 0 "$QUELMO" view E --id-list 1
[ -s out ] && fail "view printed something"
finish
