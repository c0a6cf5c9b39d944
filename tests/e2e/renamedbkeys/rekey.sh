#!/bin/bash
# renamedbkeys moves listed entries to new keys with their headers, lookup
# lines and taxa; unlisted entries are dropped. Duplicate new keys are
# refused; a binary _mapping is read as pairs.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb IN 1 AAA h1 2 CCC h2 5 GGG h5
printf '1\tacc1\t0\n2\tacc2\t1\n5\tacc5\t0\n' > IN.lookup
printf '1\t10\n5\t50\n2\t20\n' > IN_mapping
printf '0\tfile.fasta\n' > IN.source
printf '5 9\n1\t2\n2 1\n7\n' > map

for mode in 0 1; do
  expect_status 0 "$QUELMO" renamedbkeys map IN OUT$mode --subdb-mode $mode
  expect_contains out "Not enough columns in mapping file"
  printf '1\tCCC\n\n2\tAAA\n\n9\tGGG\n\n' > want; dump OUT$mode > got; expect_same got want
  printf '1\th2\n\n2\th1\n\n9\th5\n\n' > want; dump OUT${mode}_h > got; expect_same got want
  printf '1\tacc2\t1\n2\tacc1\t0\n9\tacc5\t0\n' > want; expect_same OUT$mode.lookup want
  printf '1\t20\n2\t10\n9\t50\n' > want; expect_same OUT${mode}_mapping want
  expect_same OUT$mode.source IN.source
done
[ -L OUT0 ] || [ -L OUT0.source ] && fail "copy mode linked"
[ -L OUT1 ] && [ -L OUT1_h ] && [ -L OUT1.source ] || fail "index mode did not link"

# The word stdin names standard input, as the usage says: the same output.
expect_status 0 sh -c '"$1" renamedbkeys stdin IN STDIN < map' sh "$QUELMO"
for f in "" .index _h _h.index .lookup _mapping .source; do expect_same STDIN$f OUT0$f; done
expect_status 1 sh -c 'printf "1 3\n2 3\n" | "$1" renamedbkeys stdin IN STDUP' sh "$QUELMO"
expect_contains err "New key 3 is given twice in stdin"
[ -e STDUP ] && fail "a refused map from stdin wrote STDUP"

# Binary mapping: magic bytes, then sorted little-endian pairs.
printf '\023\000\027\014\000\001\000\000\000\012\000\000\000\005\000\000\000\062\000\000\000' > IN_mapping
expect_status 0 "$QUELMO" renamedbkeys map IN BIN
printf '2\t10\n9\t50\n' > want; expect_same BIN_mapping want

printf '1 3\n2 3\n' > dup
expect_status 1 "$QUELMO" renamedbkeys dup IN DUP
expect_contains err "New key 3 is given twice"
printf '4 1\n' > unknown
expect_status 1 "$QUELMO" renamedbkeys unknown IN UNK
expect_contains err "Key 4 not found in database"
expect_status 1 "$QUELMO" renamedbkeys nomap IN NOMAP
expect_contains err "nomap does not exist"

# The largest 32-bit key is a key.
printf '5\t4294967295\n' > top
expect_status 0 "$QUELMO" renamedbkeys top IN TOP
[ "$(cut -f1 TOP.index)" = 4294967295 ] || fail "TOP keys: $(cut -f1 TOP.index)"

# A line whose old or new key is not a decimal number within 32 bits is
# refused, by its line, and the older output stays as it is. One case per
# line: the map (printf %b) | message.
expect_status 0 "$QUELMO" renamedbkeys map IN KEEP
state() { for f in KEEP*; do printf '%s ' "$f"; md5sum < "$f"; done; }
state > before
while IFS="|" read -r map message; do
  printf '%b' "$map" > bad
  expect_status 1 "$QUELMO" renamedbkeys bad IN KEEP
  expect_contains err "$message"
  state | cmp -s - before || fail "the map '$map' changed the older output"
done <<'CASES'
abc\t77\n|Line 1 of bad: the old key "abc" is not a decimal number from 0 to 4294967295
1\t2\n11\t-5\n|Line 2 of bad: the new key "-5" is not a decimal number from 0 to 4294967295
1\t99999999999\n|Line 1 of bad: the new key "99999999999" is not a decimal number
4294967296\t3\n|Line 1 of bad: the old key "4294967296" is not a decimal number
5x 9\n|Line 1 of bad: the old key "5x" is not a decimal number
7 a\n|Line 1 of bad: the new key "a" is not a decimal number
x y\n|Line 1 of bad: the old key "x" and the new key "y" are not decimal numbers from 0 to 4294967295
3\t4\n-1\t99999999999\n|Line 2 of bad: the old key "-1" and the new key "99999999999" are not decimal numbers
1\t2\n2\t1\000 9\n|Line 2 of bad holds a NUL byte
CASES
finish
