#!/bin/bash
# mvdb moves data, index, type, lookup, the taxonomy companions and the
# compressed-A3M files; .source and the header database stay. A mapping left
# under the destination by an earlier database does not survive the move of
# one without a mapping.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb A 1 MKV h1
printf 'a\0' > A.0; printf 'b\0' > A.1; rm A
printf '1\t0\t2\n2\t2\t2\n' > A.index
echo l > A.lookup; echo s > A.source; printf '1\t9606\n' > A_mapping; echo t > A_taxonomy; echo c > A_ca3m.ffindex
expect_status 0 "$QUELMO" mvdb A B
for s in .0 .1 .index .dbtype .lookup _mapping _taxonomy _ca3m.ffindex; do
  [ -e "B$s" ] || fail "B$s missing"; [ -e "A$s" ] && fail "A$s left"
done
[ -e B ] && fail "a single data file B appeared"
[ -e A.source ] || fail "A.source moved"
[ -e A_h ] || fail "A_h moved"
expect_contains B_mapping "9606"

# A stale mapping of an earlier database under the destination name goes.
mkdb C 0 5 'MKV\n'
printf '5\t1\n' > D_mapping; echo old > D_taxonomy; echo old > D.lookup
expect_status 0 "$QUELMO" mvdb C D
[ -e D_mapping ] && fail "stale D_mapping kept"
[ -e D_taxonomy ] && fail "stale D_taxonomy kept"
[ -e D.lookup ] && fail "stale D.lookup kept"
[ "$(dump D)" = "$(printf '5\tMKV')" ] || fail "D entries: $(dump D)"

# Moving a missing database changes nothing at the destination.
expect_status 0 "$QUELMO" mvdb missing D
[ -e D.index ] || fail "mvdb of a missing source removed D.index"

# Onto itself: refused, nothing lost.
expect_status 1 "$QUELMO" mvdb D D
[ "$(dump D)" = "$(printf '5\tMKV')" ] || fail "mvdb D D lost D"

# What a stopped removal left of a source is no database: refused, with the way
# out, and the destination stays as it is. One case per line: files of the
# leftover R | mark text of R | message.
mkdb R0 0 9 'MKW\n'; echo l > R0.lookup
while IFS="|" read -r files mark message; do
  rm -f R R.* R_*
  for f in $files; do cp "R0${f#R}" "$f"; done
  [ -z "$mark" ] || printf '%b' "$mark" > R.unfinished.replacing
  before=$(cat D D.index D.dbtype | md5sum)
  expect_status 1 "$QUELMO" mvdb R D
  expect_contains "$T/err" "$message"
  [ "$(cat D D.index D.dbtype | md5sum)" = "$before" ] || fail "mvdb of the leftover $files changed D"
done <<'CASES'
R.index R.dbtype|| is not whole (its data file is missing): it is not moved and D stays as it is. rmdb R removes what is left of it
R.index R.lookup|| is not whole (its data file is missing)
R.index|moved to\nelsewhere/D\n|Database R was moved to elsewhere/D already and only part of it is left here: it is not moved to D
CASES
rm -f R R.* R_*

# A directory where a file of the destination goes (one the command would
# replace, link or clear) is refused before anything changes: the older
# destination and the source stay whole. One case per line: command | the
# directory | message.
mkseqdb S0 1 MKS s; echo ls > S0.lookup
mkseqdb D0 0 4 'MKD\n' d; echo ld > D0.lookup; printf '4\t9606\n' > D0_mapping
snapshot() { find . -path ./out -prune -o -path ./err -prune -o \( -name 'S*' -o -name 'D*' \) -print | LC_ALL=C sort |
    while read -r f; do if [ -d "$f" ]; then echo "$f/"; else printf '%s ' "$f"; md5sum < "$f"; fi; done; }
while IFS="|" read -r cmd dir message; do
  rm -rf S S.* S_* D D.* D_*
  for f in S0*; do cp "$f" "S${f#S0}"; done
  for f in D0*; do cp "$f" "D${f#D0}"; done
  rm -f "$dir"; mkdir "$dir"; touch "$dir/keep"
  snapshot > "$T/.before"
  # shellcheck disable=SC2086
  expect_status 1 "$QUELMO" $cmd
  expect_contains "$T/err" "$message"
  snapshot > "$T/.after"
  cmp -s "$T/.before" "$T/.after" || { fail "'$cmd' onto the directory $dir changed files:"; diff "$T/.before" "$T/.after" >&2; }
done <<'CASES'
mvdb S D|D.index|Cannot move S to D: D.index is a directory. Nothing was moved and D stays as it is
mvdb S D|D.dbtype|Cannot move S to D: D.dbtype is a directory.
mvdb S D|D.lookup|Cannot move S to D: D.lookup is a directory.
mvdb S D|D_mapping|Cannot move S to D: D_mapping is a directory.
mvdb S D|D.0|Cannot move S to D: D.0 is a directory.
cpdb S D|D.index|Cannot copy S to D: D.index is a directory. Nothing was copied and D stays as it is
cpdb S D|D_h.index|Cannot copy S to D: D_h.index is a directory.
lndb S D|D.index|Cannot link S to D: D.index is a directory. Nothing was linked and D stays as it is
lndb S D|D_h|Cannot link S to D: D_h is a directory.
aliasdb S D|D.dbtype|D.dbtype is a directory. Nothing was aliased and D stays as it is
CASES
rm -rf S S.* S_* D D.* D_* S0 S0.* S0_* D0 D0.* D0_*

# Across file systems (/dev/shm is a tmpfs) a move is a copy: made under the
# staging name, it replaces the older destination only when complete. With
# the disk full half way (a file size limit) the run fails, the older
# destination is byte-identical and the source whole; without the limit the
# database moves and leaves nothing behind.
OTHER=$(mktemp -d /dev/shm/quelmo-e2e.XXXXXX 2>/dev/null) || { echo "SKIP: no scratch directory in /dev/shm"; finish; }
trap 'rm -rf "$T" "$OTHER"' EXIT
if [ "$(stat -c %d /dev/shm)" = "$(stat -c %d .)" ]; then
  echo "SKIP: /dev/shm is on the scratch directory's file system"
  finish
fi
limited() { limit=$1; shift; (trap '' XFSZ; ulimit -f "$limit" && exec "$@"); }
state() { find . "$OTHER" \( -type f -o -type l \) ! -name out ! -name err ! -name '.*' | LC_ALL=C sort | xargs -r md5sum; }
long=$(head -c 6000 /dev/zero | tr '\0' 'W')
mkseqdb O 1 MKV old
echo old > O.lookup
# source written by | where the source lives | destination
while IFS='|' read -r place dest; do
  rm -rf "${OTHER:?}"/* S S.* mvd mvd.*
  mkdb "$place/S" 0 7 "MA${long}" 8 MKL
  printf '7\ts7\t0\n8\ts8\t0\n' > "$place/S.lookup"
  printf '7\t9606\n' > "$place/S_mapping"
  cp O "$dest"; cp O.index "$dest.index"; cp O.dbtype "$dest.dbtype"; cp O.lookup "$dest.lookup"
  state > "$T/.before"
  expect_status 1 limited 4 "$QUELMO" mvdb "$place/S" "$dest"
  expect_contains "$T/err" "File too large"
  state > "$T/.after"
  cmp -s "$T/.before" "$T/.after" || { fail "mvdb $place/S $dest on a full disk changed files:"; diff "$T/.before" "$T/.after" >&2; }
  expect_status 0 "$QUELMO" mvdb "$place/S" "$dest"
  [ "$(dump "$dest")" = "$(printf '7\tMA%s\n8\tMKL' "$long")" ] || fail "$dest after the move: $(dump "$dest" | cut -c 1-40)"
  expect_contains "$dest.lookup" "s8"
  expect_contains "${dest}_mapping" "9606"
  for s in "" .index .dbtype .lookup _mapping; do
    [ -e "$place/S$s" ] && fail "mvdb across file systems left $place/S$s"
  done
  ls -a "$(dirname "$dest")" | grep -F unfinished && fail "mvdb left staged files beside $dest"
done <<CASES
$OTHER|mvd
.|$OTHER/mvd
CASES
finish
