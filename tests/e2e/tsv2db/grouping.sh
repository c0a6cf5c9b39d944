#!/bin/bash
# tsv2db joins neighbouring lines with the same first column into one entry.
. "$QUELMO_E2E_LIB"

entry() { # db key: prints the entry(s) of that key, NULs as '|'
    awk -v k="$2" '$1 == k {print $2, $3}' "$1.index" | while read -r off len; do
        dd if="$1" bs=1 skip="$off" count="$len" 2>/dev/null | tr '\0' '|'
    done
}
# name ; table (printf format) ; options ; key ; expected entry text ('|' stands for the NUL)
rows=(
  "neighbours;1\ta\n1\tb\n2\tc\n;;1;a\nb\n|"
  "neighbours_second;1\ta\n1\tb\n2\tc\n;;2;c\n|"
  "only_key;5\n5\tx\n;;5;\nx\n|"
  "only_key_of_a_sequence_type;5\n5\tx\n;--output-dbtype 0;5;\nx\n|"
  "only_key_alignment;1\t2\n1\n;--output-dbtype 5;1;2\n|"
  "only_key_clustering;3\t\t\n3\t4\n;--output-dbtype 6;3;4\n|"
  "only_key_alone_prefilter;4\n;--output-dbtype 7;4;|"
  "only_key_taxonomy;2 \n2\t9606\n;--output-dbtype 8;2;9606\n|"
  "blanks_after_key;3 \t  x\ty\n;;3;x\ty\n|"
  "self_match;7\tx\n;--add-self-matches 1;7;7\nx\n|"
  "no_final_newline;4\tz;;4;z\n|"
)
for row in "${rows[@]}"; do
    IFS=';' read -r name table opts key text <<< "$row"
    # shellcheck disable=SC2059
    printf "$table" > "$name.tsv"
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" tsv2db "$name.tsv" "$name" $opts
    # shellcheck disable=SC2059
    printf "$text" | tr '\0' '|' > want
    entry "$name" "$key" > got
    expect_same got want
done

: > empty.tsv
expect_status 0 "$QUELMO" tsv2db empty.tsv empty
# No line, no entry: an empty table is an empty database.
: > want.index
expect_same empty.index want.index
expect_contains out "Consider setting --output-dbtype."
[ "$(od -An -tu4 empty.dbtype | tr -d ' ')" = 12 ] || fail "default type is not 12"

printf '1\tx\n' > t.tsv
expect_status 0 "$QUELMO" tsv2db t.tsv typed --output-dbtype 6
expect_contains out "Output database type: Clustering"
[ "$(od -An -tu4 typed.dbtype | tr -d ' ')" = 6 ] || fail "type 6 not written"

# Keys are 32-bit numbers: a larger key, text or a sign is refused instead of
# being stored under another key.
for bad in 4294967297 abc -1 12abc; do
  printf '%s\tx\n' "$bad" > big.tsv
  expect_status 1 "$QUELMO" tsv2db big.tsv big
  expect_contains err "Key '$bad' in big.tsv is not a database key (a whole number from 0 to 4294967295)"
done

# A key whose lines are not neighbours (or are spelt two ways) would get two
# entries, which readers refuse: the table is refused, naming the line.
refusals=(
  "not_neighbours;1\ta\n2\tb\n1\tc\n;;Key 1 in not_neighbours.tsv comes back in line 3 after other lines"
  "leading_zero;1\ta\n01\tb\n;;Key 1 in leading_zero.tsv comes back in line 2 after other lines"
  "back_after_a_group;7\ta\n7\tb\n8\tc\n8\td\n7\te\n;--output-dbtype 6;Key 7 in back_after_a_group.tsv comes back in line 5"
)
for row in "${refusals[@]}"; do
    IFS=';' read -r name table opts message <<< "$row"
    # shellcheck disable=SC2059
    printf "$table" > "$name.tsv"
    # shellcheck disable=SC2086
    expect_status 1 "$QUELMO" tsv2db "$name.tsv" "$name" $opts
    expect_contains err "$message"
    [ -e "$name.dbtype" ] && fail "$name: a refused table left a finished database"
done

expect_status 1 "$QUELMO" tsv2db missing.tsv nothing
expect_contains err "missing.tsv"
[ -e nothing ] || [ -e nothing.index ] && fail "output written for a missing table"
finish
