#!/bin/bash
# A nucleotide FASTA file holding one record without residues is still a
# nucleotide database: the empty record says nothing about the type, is kept
# as an entry of its own, and a nucleotide easy-search of the file runs (with
# the protein type it was refused at its -k).
. "$QUELMO_E2E_LIB"
FA="$QUELMO_FIXTURES/alignment/nucl_small.fa"

{ printf '>empty no residues\n'; head -4 "$FA"; printf '>empty2\n'; sed -n '5,$p' "$FA"; } > e.fa
expect_status 0 "$QUELMO" createdb e.fa edb
[ "$("$QUELMO" dbtype edb)" = Nucleotide ] || fail "edb is typed $("$QUELMO" dbtype edb)"
[ "$(wc -l < edb.index)" -eq 32 ] || fail "edb has not 32 entries"
[ "$(awk -F'\t' '$3 == 2' edb.index | wc -l)" -eq 2 ] || fail "the two empty records are not kept as empty entries"

expect_status 0 "$QUELMO" easy-search e.fa e.fa res.m8 tmp --search-type 3 -k 11 -v 1 --format-output query,target,fident
[ -s err ] && fail "easy-search printed at -v 1: $(head -3 err)"
for name in $(grep '^>' "$FA" | cut -c2- | cut -d' ' -f1); do
    awk -F'\t' -v q="$name" '$1 == q && $2 == q && $3 == "1.000"' res.m8 | grep -q . \
        || fail "query $name did not find itself"
done
grep -q '^empty' res.m8 && fail "an empty record has hits"
finish
