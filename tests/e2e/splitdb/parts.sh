#!/bin/bash
# splitdb: N parts OUT_j_N of contiguous key ranges, by entry count or by
# data size, each with the input's whole companions linked.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

args=()
for k in 0 1 2 3 4 5 6 7 8 9; do args+=("$k" "S$k\n"); done
mkdb IN 0 "${args[@]}"
mkdb IN_h 12 0 'h\n'
expect_status 0 "$QUELMO" splitdb IN P --split 3
for part in "0 0 1 2" "1 3 4 5" "2 6 7 8 9"; do
  set -- $part; j=$1; shift
  want=""; for k in "$@"; do want="$want$k	S$k
"; done
  [ "$(dump P_${j}_3 | grep -v '^$')" = "$(printf '%s' "$want")" ] || fail "part $j: $(dump P_${j}_3)"
  [ -L P_${j}_3_h ] || fail "part $j lacks the header link"
done
expect_status 0 "$QUELMO" splitdb IN ONE --split 1
[ "$(wc -l < ONE_0_1.index)" = 10 ] || fail "one part holds all"
expect_status 0 "$QUELMO" splitdb IN TEN --split 10
[ "$(cat TEN_9_10.index | cut -f1)" = 9 ] || fail "one entry per part"

# By data size: one long entry first fills the first part.
mkdb AA 0 1 'MKVLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL\n' 2 'M\n' 3 'K\n' 4 'V\n'
expect_status 0 "$QUELMO" splitdb AA Q --split 2 --split-aa
[ "$(cut -f1 Q_0_2.index)" = 1 ] || fail "first part: $(cat Q_0_2.index)"
[ "$(cut -f1 Q_1_2.index | tr '\n' ' ')" = "2 3 4 " ] || fail "second part: $(cat Q_1_2.index)"

# Compressed input, uncompressed parts with the same entries.
expect_status 0 "$QUELMO" compress IN CIN --threads 1
expect_status 0 "$QUELMO" splitdb CIN CP --split 2
[ "$(word CP_0_2)" = 0 ] || fail "parts should be uncompressed"
dump CP_1_2 > got; dump P_2_3 | grep -q "^9	S9" && grep -q "^9	S9" got || fail "compressed input parts differ"

for n in 0 -1 11; do expect_status 1 "$QUELMO" splitdb IN E --split $n; done
expect_contains err "more chunks than database contains"
[ -e E_0_11 ] && fail "a part was written"
finish
