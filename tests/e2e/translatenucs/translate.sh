#!/bin/bash
# translatenucs: translation from the first residue, the length warnings and
# skipped entries, stop symbols from ORF headers, keys and companions kept,
# the same output on 1 and many threads.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"
dump() { python3 "$DBTOOL" dump "$1"; }

printf '>a\nATGAAATAG\n>b\natgAAA\n>c\nACGTACG\n>d\nACGTACGT\n>e\nAC\n>f\n\n>g\nAARCGNUUU\n' > n.fa
expect_status 0 "$QUELMO" createdb n.fa n -v 1 --dbtype 2
expect_status 0 "$QUELMO" translatenucs n p -v 2
# c and d lose their incomplete last codon; e becomes empty and f is empty:
# both are skipped. AAR is K, CGN R, UUU (U read as T) F.
printf '== 0\nMK*\n== 1\nmK\n== 2\nTY\n== 3\nTY\n== 6\nKRF\n' > want
dump p > got
expect_same got want
expect_contains out "Nucleotide sequence entry 2 length (7) is not divisible by three. Adjust length to (length=6)."
expect_contains out "Nucleotide sequence entry 3 length (8) is not divisible by three. Adjust length to (length=6)."
expect_contains out "Nucleotide sequence entry 4 length (2) is not divisible by three. Adjust length to (length=0)."
expect_contains out "Nucleotide sequence entry 4 length (0) is too short. Skipping entry."
expect_contains out "Nucleotide sequence entry 5 length (0) is too short. Skipping entry."
[ "$(grep -c 'entry 5' out)" -eq 1 ] || fail "the empty entry got more than the too-short warning"
[ "$(python3 "$DBTOOL" type p)" = 0 ] || fail "translation is not an amino-acid database"
for f in _h _h.index _h.dbtype .lookup .source; do
    [ "$(readlink "p$f")" = "$T/n$f" ] || fail "p$f is not a link to n$f"
done

# Stops from ORF headers: complete ends get "*", but never two at the end.
printf 'ATGAAATAG\n\0ATGAAA\n\0ATGAAA\n\0ATGAAA\n\0' > o
printf '0\t0\t11\n1\t11\t8\n2\t19\t8\n3\t27\t8\n' > o.index
printf '\001\0\0\0' > o.dbtype
printf '9\t0+8\n\0009\t3+5\t1\n\0009\t3+5\t2\n\0not an orf header\n\0' > o_h
printf '0\t0\t7\n1\t7\t9\n2\t16\t9\n3\t25\t19\n' > o_h.index
printf '\014\0\0\0' > o_h.dbtype
expect_status 0 "$QUELMO" translatenucs o os --add-orf-stop 1
printf '== 0\n*MK*\n== 1\nMK*\n== 2\n*MK\n== 3\nMK\n' > want_o
dump os > got_o
expect_same got_o want_o
# A key without a header entry is an error.
printf '0\t0\t7\n' > o_h.index
expect_status 1 "$QUELMO" translatenucs o os2 --add-orf-stop 1
expect_contains err "has no header"

# Another genetic code: TGA is W in code 4.
printf '>m\nTGATGG\n' > m.fa
expect_status 0 "$QUELMO" createdb m.fa m -v 1 --dbtype 2
expect_status 0 "$QUELMO" translatenucs m m4 --translation-table 4
printf '== 0\nWW\n' > want_m
dump m4 > got_m
expect_same got_m want_m
expect_status 1 "$QUELMO" translatenucs m m7 --translation-table 7
expect_contains err "Invalid translation table selected!"

awk 'BEGIN { srand(3); for (i = 0; i < 200; i++) { s = ""; n = int(rand() * 90);
     for (j = 0; j < n; j++) s = s substr("ACGTacgtN", 1 + int(rand() * 9), 1); print ">s" i; print s } }' > many.fa
expect_status 0 "$QUELMO" createdb many.fa many -v 1 --dbtype 2
expect_status 0 "$QUELMO" translatenucs many t1 --threads 1 -v 1
expect_status 0 "$QUELMO" translatenucs many t8 --threads 8 -v 1
dump t1 > d1; dump t8 > d8
expect_same d1 d8
expect_status 1 "$QUELMO" translatenucs n n
expect_contains err "would overwrite the input"
# ORFs of n link n's companions: written over n, their links would point
# at themselves and n's lookup would go. Refused before anything changes;
# another output takes the links.
expect_status 0 "$QUELMO" extractorfs n orf -v 1
[ -L orf.source ] || fail "the ORFs do not link the source of n: the row shows nothing"
state() { for f in n n.* n_h*; do printf '%s %s ' "$f" "$(readlink "$f")"; md5sum < "$f"; done; }
state > before
expect_status 1 "$QUELMO" translatenucs orf n
expect_contains err "Input companion orf.source is the file n.source of the output n"
state | cmp -s - before || fail "the refused translatenucs changed n: $(state | diff - before | head -3)"
expect_status 0 "$QUELMO" translatenucs orf porf -v 1
[ "$(readlink porf.source)" = "$T/n.source" ] || fail "porf.source is not a link to n.source"
finish
