#!/bin/bash
# --createdb-mode 1 indexes single-line FASTA in place; everything it cannot
# link (multi-line, gzip, stdin, no final line feed) falls back to copying and
# gives the same database a plain unshuffled copy gives.
. "$QUELMO_E2E_LIB"

printf '>s1 desc one\nACDEFGHIKL\n>s2\nMNPQRSTVWY\n' > one.fa
printf '>t1\nGGGG\n>t2 x\nCC\n' > two.fa
expect_status 0 "$QUELMO" createdb one.fa lk --createdb-mode 1
expect_contains out "We recompute with --shuffle 0"
[ -L lk ] && [ -L lk_h ] || fail "link mode did not link the data files"
[ "$(readlink lk)" = "$T/one.fa" ] || fail "lk points to $(readlink lk)"
printf '0\t13\t12\n1\t28\t12\n' > want.index
expect_same lk.index want.index
expect_status 0 "$QUELMO" convert2fasta lk lk.fa
expect_same lk.fa one.fa

# Two inputs: numbered links, offsets continue across the files.
expect_status 0 "$QUELMO" createdb one.fa two.fa lk2 --createdb-mode 1
[ -L lk2.0 ] && [ -L lk2.1 ] && [ -L lk2_h.1 ] || fail "numbered links missing"
[ -e lk2 ] && fail "empty joined data file left beside the links"
expect_status 0 "$QUELMO" convert2fasta lk2 lk2.fa
cat one.fa two.fa > want2.fa
expect_same lk2.fa want2.fa
printf '0\tone.fa\n1\ttwo.fa\n' > want2.source
expect_same lk2.source want2.source
printf '0\ts1\t0\n1\ts2\t0\n2\tt1\t1\n3\tt2\t1\n' > want2.lookup
expect_same lk2.lookup want2.lookup

printf '>m1\nACDE\nFGHI\n>m2\nKLMN\n' > multi.fa
gzip -c one.fa > one.fa.gz
printf '>n1\nACDE' > nonl.fa
# name | input | warning
rows=(
  "multiline|multi.fa|Multiline fasta can not be combined with --createdb-mode 1"
  "gzip|one.fa.gz|Only uncompressed fasta files can be used with --createdb-mode 1"
  "no_final_newline|nonl.fa|is not a newline character"
)
for row in "${rows[@]}"; do
    IFS='|' read -r name input warning <<< "$row"
    expect_status 0 "$QUELMO" createdb "$input" "$name" --createdb-mode 1
    expect_contains out "$warning"
    [ -L "$name" ] && fail "$name: data file is a link after falling back to copy mode"
    expect_status 0 "$QUELMO" createdb "$input" "${name}_copy" --shuffle 0
    for s in "" .index _h _h.index .lookup .dbtype; do
        expect_same "$name$s" "${name}_copy$s"
    done
done

expect_status 0 "$QUELMO" createdb stdin sin --createdb-mode 1 < one.fa
expect_contains out "Stdin can not be combined with --createdb-mode 1"
[ -L sin ] && fail "stdin input was linked"
finish
