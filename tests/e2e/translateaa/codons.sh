#!/bin/bash
# translateaa: one fixed codon per residue (the smallest codon of the standard
# code in A C G T order), X and unknown letters as NNN, case folded, and the
# codons read back to the same residues by translatenucs.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"
dump() { python3 "$DBTOOL" dump "$1"; }

printf '>a\nMKL*\n>b\nmb\n>c\nACDEFGHIKLMNPQRSTVWYX\n>d\n\n' > p.fa
expect_status 0 "$QUELMO" createdb p.fa p -v 1
expect_status 0 "$QUELMO" translateaa p n
printf '== 0\nATGAAACTANNN\n== 1\nATGGAC\n' > want
printf '== 2\nGCATGCGACGAATTCGGACACATAAAACTAATGAACCCACAAAGAAGCACAGTATGGTACNNN\n== 3\n\n' >> want
dump n > got
expect_same got want
[ "$(python3 "$DBTOOL" type n)" = 1 ] || fail "codons are not a nucleotide database"
[ "$(readlink n_h)" = "$T/p_h" ] || fail "header database not linked"
expect_status 0 "$QUELMO" translatenucs n back -v 1
printf '== 0\nMKLX\n== 1\nMD\n== 2\nACDEFGHIKLMNPQRSTVWYX\n' > want_back
dump back > got_back
expect_same got_back want_back
finish
