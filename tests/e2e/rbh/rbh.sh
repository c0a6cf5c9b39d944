# Reciprocal best hits: b1 is a mutated copy of a1 and b2 of a2, and a third
# sequence of B resembles a1 less than b1 does; easy-rbh pairs a1 with b1 and
# a2 with b2 only. rbh refuses an existing result. Of nucleotides, reads of
# 250 and 150 bases from each of 12 contigs, the long read on the minus strand
# for every other contig: each contig pairs with its long read, on whichever
# strand (both are searched unless --strand is given), and the pairs are the
# reciprocal best hits of the two easy-search directions. With --strand 1 each
# contig pairs with its read on the plus strand.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

# mutate EVERY: every EVERY-th residue of the sequence on stdin becomes W.
mutate() {
    awk -v every="$1" '{ s = ""; for (i = 1; i <= length($0); i++) s = s (i % every ? substr($0, i, 1) : "W"); print s }'
}
one=$(awk '/^>/ { n++; next } n == 1' "$PROTEINS" | tr -d '\n')
two=$(awk '/^>/ { n++; next } n == 2' "$PROTEINS" | tr -d '\n')
printf '>a1\n%s\n>a2\n%s\n' "$one" "$two" > A.fa
printf '>b1\n%s\n>b2\n%s\n>b3\n%s\n' "$(echo "$one" | mutate 10)" "$(echo "$two" | mutate 10)" \
    "$(echo "$one" | mutate 4)" > B.fa

expect_status 0 "$QUELMO" easy-rbh A.fa B.fa rbh.m8 tmp --format-output query,target -k 5
printf 'a1\tb1\na2\tb2\n' > expected
sort rbh.m8 > got
expect_same expected got
left=$(find tmp -name '*.dbtype' | head -3)
[ -z "$left" ] || fail "databases left after the clean-up: $left"

expect_status 0 "$QUELMO" createdb A.fa adb -v 1
expect_status 0 "$QUELMO" createdb B.fa bdb -v 1
expect_status 0 "$QUELMO" rbh adb bdb res tmp2 -k 5
expect_status 1 "$QUELMO" rbh adb bdb res tmp2 -k 5
expect_contains out "res.dbtype exists already!"

# The first 12 plain pieces (chr1frag_START_END), not the reverse complements
# or shifted ones.
records "$DNA" | awk -F'\t' 'split($1, part, "_") == 3' | head -n 12 > contigs.tsv
python3 - <<'PY'
contigs = [line.rstrip('\n').split('\t') for line in open('contigs.tsv')]
flip = lambda s: s[::-1].translate(str.maketrans('ACGTN', 'TGCAN'))
with open('ref.fa', 'w') as ref, open('reads.fq', 'w') as reads:
    for i, (name, seq) in enumerate(contigs):
        ref.write('>%s\n%s\n' % (name, seq))
        wide, narrow = seq[100:350], seq[400:550]
        wide, narrow = (flip(wide), narrow) if i % 2 == 0 else (wide, flip(narrow))
        for tag, read in (('long', wide), ('short', narrow)):
            reads.write('@%s_%s\n%s\n+\n%s\n' % (name, tag, read, 'I' * len(read)))
PY
[ "$(grep -c '^>' ref.fa)" -eq 12 ] || fail "fixture: not 12 contigs"
cols=query,target,qstart,qend,tstart,tend
# minus LINES: the pairs on the minus strand (one side's positions run backwards).
minus() { awk -F'\t' '($3 > $4) != ($5 > $6)' "$1"; }
expect_status 0 "$QUELMO" easy-rbh reads.fq ref.fa nrbh.m8 tmpn --search-type 3 -k 11 --format-output "$cols"
grep '^>' ref.fa | cut -c2- | awk '{ print $1 "_long\t" $1 }' | sort > want_pairs
cut -f1,2 nrbh.m8 | sort > got_pairs
expect_same want_pairs got_pairs
[ "$(minus nrbh.m8 | wc -l)" -eq 6 ] || fail "not 6 pairs on the minus strand: $(minus nrbh.m8 | cut -f1 | tr '\n' ' ')"
# The reciprocal best hits of the two directions, each query's first line.
expect_status 0 "$QUELMO" easy-search reads.fq ref.fa ab.m8 tmpn --search-type 3 -k 11 --format-output "$cols"
expect_status 0 "$QUELMO" easy-search ref.fa reads.fq ba.m8 tmpn --search-type 3 -k 11 --format-output "$cols"
awk -F'\t' 'NR == FNR { if (!($1 in best)) best[$1] = $2; next }
    !($1 in back) { back[$1] = $2 } END { for (r in best) if (back[best[r]] == r) print r "\t" best[r] }' \
    ab.m8 ba.m8 | sort > search_pairs
expect_same search_pairs got_pairs
expect_status 0 "$QUELMO" easy-rbh reads.fq ref.fa plus.m8 tmpn --search-type 3 -k 11 --strand 1 \
    --format-output "$cols"
# On the plus strand only, each contig pairs with its read on that strand.
grep '^>' ref.fa | cut -c2- | awk '{ print $1 (NR % 2 ? "_short" : "_long") "\t" $1 }' | sort > want_plus
cut -f1,2 plus.m8 | sort > got_plus
expect_same want_plus got_plus
minus plus.m8 | grep -q . && fail "--strand 1 paired on the minus strand"
finish
