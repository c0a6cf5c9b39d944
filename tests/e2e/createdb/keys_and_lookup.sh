#!/bin/bash
# Keys: shuffling spreads records over 32 groups and renumbers them in group
# order; without it keys start at --id-offset. Lookup and source follow.
. "$QUELMO_E2E_LIB"

for i in $(seq 0 69); do printf '>r%d\nMKV%s\n' "$i" "$(printf 'A%.0s' $(seq 0 "$i"))"; done > r70.fa
expect_status 0 "$QUELMO" createdb r70.fa r70
# key | record name
for pair in 0:r0 1:r32 2:r64 3:r1 4:r33 5:r65 18:r6 19:r38 20:r7 69:r63; do
    key=${pair%%:*}; rec=${pair#*:}
    got=$(awk -v k="$key" '$1 == k {print $2}' r70.lookup)
    [ "$got" = "$rec" ] || fail "shuffled key $key is $got, expected $rec"
done
expect_status 0 "$QUELMO" convert2fasta r70 r70.out
[ "$(sed -n 3p r70.out)" = ">r32" ] || fail "record order after shuffling"
# The same keys in the header database as in the sequence database.
cut -f1 r70.index > k1; cut -f1 r70_h.index > k2
expect_same k1 k2

printf '>a\nAC\n>b\nGG\n>c\nTT\n' > three.fa
expect_status 0 "$QUELMO" createdb three.fa off --shuffle 0 --id-offset 5
printf '5\ta\t0\n6\tb\t0\n7\tc\t0\n' > want.lookup
expect_same off.lookup want.lookup
cut -f1 off.index > got.keys; printf '5\n6\n7\n' > want.keys
expect_same got.keys want.keys

# An empty input among others keeps its source line and number.
: > empty.fa
expect_status 0 "$QUELMO" createdb three.fa empty.fa three.fa mixed --shuffle 0
expect_contains out "File empty.fa is empty or invalid and was ignored"
printf '0\tthree.fa\n1\tempty.fa\n2\tthree.fa\n' > want.source
expect_same mixed.source want.source
[ "$(tail -1 mixed.lookup)" = "$(printf '5\tc\t2')" ] || fail "file number of the third input"

# --write-lookup 0 leaves no lookup, also none from an earlier run.
expect_status 0 "$QUELMO" createdb three.fa mixed --write-lookup 0
[ -e mixed.lookup ] && fail "stale lookup kept with --write-lookup 0"

# Compressed entries: bit 31 in both type words, the text still comes back.
expect_status 0 "$QUELMO" createdb three.fa comp --compressed 1
[ "$(od -An -tu4 comp.dbtype | tr -d ' ')" = $((0x80000001)) ] || fail "compressed nucleotide type word"
[ "$(od -An -tu4 comp_h.dbtype | tr -d ' ')" = $((0x8000000C)) ] || fail "compressed header type word"
expect_status 0 "$QUELMO" convert2fasta comp comp.fa
sort comp.fa > a; sort three.fa > b
expect_same a b
finish
