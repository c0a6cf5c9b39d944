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

# A link-mode database is rebuilt in place, in either mode, its input left
# as it was; an output that is the input file itself (its name, a hard link)
# is still refused.
cp one.fa one.orig
for mode in 1 0 1; do
    expect_status 0 "$QUELMO" createdb one.fa lk --createdb-mode "$mode"
    expect_status 0 "$QUELMO" convert2fasta lk lk.fa
    expect_same lk.fa one.fa
    expect_same one.fa one.orig
done
[ "$(readlink lk_h)" = "$T/one.fa" ] || fail "rebuilt lk_h points to $(readlink lk_h)"
ln one.fa hard.fa
for out in one.fa hard.fa ./one.fa; do
    expect_status 1 "$QUELMO" createdb one.fa "$out" --createdb-mode 1
    expect_contains err "would overwrite the input file"
done
expect_same one.fa one.orig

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
