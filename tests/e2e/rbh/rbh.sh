# Reciprocal best hits: b1 is a mutated copy of a1 and b2 of a2, and a third
# sequence of B resembles a1 less than b1 does; easy-rbh pairs a1 with b1 and
# a2 with b2 only. rbh refuses an existing result.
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
finish
