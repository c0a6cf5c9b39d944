#!/bin/bash
# Type detection over the first ten records with residues (an empty record
# says nothing about the type, and is kept), and the --dbtype override.
. "$QUELMO_E2E_LIB"

dna() { for i in $(seq 1 "$1"); do printf '>d%s\nACGTACGTNN\n' "$i"; done; }
# one 100-letter record with $1 nucleotide letters (ACGT), the rest M
pct() { printf '>r\n'; head -c "$1" /dev/zero | tr '\0' 'A' | sed 's/AAAA/ACGT/g'; head -c "$((100 - $1))" /dev/zero | tr '\0' 'M'; printf '\n'; }
# name | input writer | options | expected type
rows=(
  "dna_fixture|cat $QUELMO_FIXTURES/import/dna_excerpt.fa||Nucleotide"
  "protein_fixture|cat $QUELMO_FIXTURES/import/globins45.fa||Aminoacid"
  "ten_dna_then_protein|dna 10; printf '>p\nMKVLWQEEEE\n'||Nucleotide"
  "protein_among_first_ten|dna 5; printf '>p\nMKVLWQEEEE\n'; dna 4||Aminoacid"
  "empty_record_among_first_ten|dna 3; printf '>e\n'; dna 3||Nucleotide"
  "empty_first_record|printf '>e\n'; dna 2||Nucleotide"
  "empty_records_then_protein|printf '>e\n>f\n'; dna 8; printf '>p\nMKVLWQEEEE\n'||Aminoacid"
  "ten_empty_records_then_dna|for i in 1 2 3 4 5 6 7 8 9 10; do printf '>e%s\n' \$i; done; dna 2||Nucleotide"
  "only_empty_records|printf '>e\n>f\n'||Aminoacid"
  "empty_record_then_protein|printf '>e\n>p\nMKVLWQEEEE\n'||Aminoacid"
  "lower_case_dna|printf '>l\nacgtnacgtu\n'||Nucleotide"
  "exactly_90_percent_nucleotide|pct 90||Aminoacid"
  "91_percent_nucleotide|pct 91||Nucleotide"
  "91_percent_then_90_percent|pct 91; pct 90||Aminoacid"
  "forced_amino_acid|dna 3|--dbtype 1|Aminoacid"
  "forced_nucleotide|printf '>p\nMKVLWQ\n'|--dbtype 2|Nucleotide"
)
for row in "${rows[@]}"; do
    IFS="|" read -r name writer opts expected <<< "$row"
    eval "$writer" > "$name.fa"
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" createdb "$name.fa" "$name" $opts
    got=$("$QUELMO" dbtype "$name")
    [ "$got" = "$expected" ] || fail "$name: type $got, expected $expected"
done
finish
