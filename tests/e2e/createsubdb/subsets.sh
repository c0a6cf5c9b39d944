#!/bin/bash
# createsubdb in copy and index-only mode: the entries of the listed keys in
# list order, the index sorted by key, the input's type word and absolute
# links to the input's whole companions; index mode runs again over its own
# output.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb IN 0 AAA h0 12 CCCC h12 7 DD h7 30 EEEEE h30
printf '0\tacc0\t0\n7\tacc7\t0\n12\tacc12\t1\n30\tacc30\t1\n' > IN.lookup
printf '12\t9606\n' > IN_mapping
# 12 + text, a repeated key, an unknown key (a line of letters is refused:
# the bad-values test).
printf '30\n12 and more\n7\n7\n99\n0\n' > keys

for mode in 0 1; do
  expect_status 0 "$QUELMO" createsubdb keys IN OUT$mode --subdb-mode $mode
  expect_contains out "Key 99 not found in database"
  printf '0\tAAA\n\n7\tDD\n\n7\tDD\n\n12\tCCCC\n\n30\tEEEEE\n\n' > want
  dump OUT$mode > got; expect_same got want
  [ "$(word OUT$mode)" = 0 ] || fail "mode $mode type word $(word OUT$mode)"
  for s in _h _h.index _h.dbtype .lookup _mapping; do
    case "$(readlink "OUT$mode$s")" in "$T"/IN$s|/*/IN$s) ;; *) fail "OUT$mode$s is not an absolute link to IN$s";; esac
  done
done
# Copy mode: data in list order; index mode: the input's own offsets.
printf 'EEEEE\n\0CCCC\n\0DD\n\0DD\n\0AAA\n\0' > want.data
expect_same OUT0 want.data
[ -L OUT0 ] && fail "copy mode linked the data"
[ "$(readlink OUT1)" = "$T/IN" ] || [ "$(readlink -f OUT1)" = "$(readlink -f IN)" ] || fail "OUT1 not linked to IN"
grep -q "^12	5	6$" OUT1.index || fail "index mode offsets: $(cat OUT1.index)"
# Index mode again over its own output (a rerun, a workflow step resumed):
# its links are replaced; a link of the user's at the output is refused.
printf '7\n0\n' > keys2
expect_status 0 "$QUELMO" createsubdb keys2 IN OUT1 --subdb-mode 1
printf '0\tAAA\n\n7\tDD\n\n' > want; dump OUT1 > got; expect_same got want
[ "$(readlink OUT1_h)" = "$(readlink OUT0_h)" ] || fail "OUT1_h not linked to IN_h again"
ln -s IN MINE
expect_status 1 "$QUELMO" createsubdb keys2 IN MINE --subdb-mode 1
expect_contains err "Output MINE is a symbolic link or not a regular file"
[ "$(readlink MINE)" = IN ] && [ ! -e MINE.index ] && [ ! -e MINE_h ] || fail "the refused run changed MINE"

# A database as the subset file: its index supplies the keys.
mkdb SEL 6 7 'anything' 0 'x'
expect_status 0 "$QUELMO" createsubdb SEL IN FROMDB
printf '0\tAAA\n\n7\tDD\n\n' > want; dump FROMDB > got; expect_same got want

# Accessions through .lookup; an unknown one is reported and skipped.
printf 'acc30\nnope\nacc0\n' > names
expect_status 0 "$QUELMO" createsubdb names IN BYNAME --id-mode 1
expect_contains out "Could not find name nope in lookup"
printf '0\tAAA\n\n30\tEEEEE\n\n' > want; dump BYNAME > got; expect_same got want

# Empty subset: empty database with the input's type and companions.
: > empty
expect_status 0 "$QUELMO" createsubdb empty IN NONE
[ -s NONE.index ] && fail "empty subset wrote index lines"
[ "$(word NONE)" = 0 ] || fail "empty subset type"
[ -L NONE_h ] || fail "empty subset lacks header link"

# Index mode over split data files: links OUT.0, OUT.1, the input's offsets.
printf 'AA\n\0' > SP.0; printf 'CCC\n\0' > SP.1
printf '1\t0\t4\n2\t4\t5\n' > SP.index; dbtype SP 0
printf '2\n' > two
expect_status 0 "$QUELMO" createsubdb two SP SPOUT --subdb-mode 1
[ -L SPOUT.0 ] && [ -L SPOUT.1 ] || fail "split data files not linked"
[ -e SPOUT ] && fail "a stray SPOUT data file"
[ "$(cat SPOUT.index)" = "$(printf '2\t4\t5')" ] || fail "split index: $(cat SPOUT.index)"

# Compressed input, copy mode: compressed output that reads back the same.
expect_status 0 "$QUELMO" compress IN CIN --threads 1
expect_status 0 "$QUELMO" createsubdb keys CIN COUT
[ "$(word COUT)" = "$(word CIN)" ] || fail "compressed type word not kept"
expect_status 0 "$QUELMO" decompress COUT DOUT --threads 1
dump DOUT > got; dump OUT0 > want; expect_same got want

# The output may not be an input.
expect_status 1 "$QUELMO" createsubdb keys IN IN
expect_contains err "choose another output name"
dump IN | head -1 | grep -q "^0	AAA" || fail "IN damaged"
finish
