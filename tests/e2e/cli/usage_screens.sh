#!/bin/bash
# The short usage screen without arguments, the extended one with -h/--help.
. "$QUELMO_E2E_LIB"

rows() { grep -c '^  [a-z0-9-]*  *	\|^  [a-z0-9-]\{20,\}	' "$1"; }

expect_status 0 "$QUELMO"
expect_contains "$T/out" "usage: quelmo <command> [<args>]"
expect_contains "$T/out" "An extended list of all modules can be obtained by calling 'quelmo -h'."
expect_contains "$T/out" "Bash completion for modules and parameters can be installed"
[ "$(rows "$T/out")" -eq 21 ] || fail "short screen has $(rows "$T/out") command rows, expected 21"
grep -q '^Handle databases on storage and memory' "$T/out" && fail "short screen lists a storage heading"
cp "$T/out" "$T/short"

for flag in -h --help; do
  expect_status 0 "$QUELMO" "$flag" createdb
  [ "$(rows "$T/out")" -eq 125 ] || fail "$flag screen has $(rows "$T/out") command rows, expected 125"
  expect_contains "$T/out" "Special-purpose utilities"
  expect_contains "$T/out" "  extractalignedregion	"
  grep -q "obtained by calling" "$T/out" && fail "$flag screen carries the -h hint"
  [ "$(grep -c '^  taxonomyreport ' "$T/out")" -eq 2 ] || fail "taxonomyreport not under two headings"
  grep -q '^  version ' "$T/out" && fail "hidden command on the extended screen"
  grep -q '^  pairaln ' "$T/out" && fail "expert command without heading listed"
done

# Only the first argument is looked at, and -help is just an unknown word.
expect_status 1 "$QUELMO" -help
expect_contains "$T/out" "Invalid Command: -help"
finish
