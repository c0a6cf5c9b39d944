#!/bin/bash
# A default easy-cluster run warns of nothing: link mode for its input and
# the identity 0 below the score-per-column table are the workflow's own
# defaults, so the fall-back to a copy and the unfiltered hits are no
# warning. When the user asks for the combination, the warning stays.
. "$QUELMO_E2E_LIB"

repo=$(cd "$QUELMO_FIXTURES/../.." && pwd)
cp "$repo/examples/example.fa" in.fa
grep -q -v '^>' in.fa && [ "$(grep -c -v '^>' in.fa)" -gt "$(grep -c '^>' in.fa)" ] ||
    fail "examples/example.fa is no multi-line FASTA: the fall-back is not met"

# -v 2 shows warnings and errors only: a default run shows nothing.
expect_status 0 "$QUELMO" easy-cluster in.fa res tmp -v 2
[ -s "$T/out" ] && fail "default easy-cluster at -v 2 wrote: $(head -5 "$T/out")"
[ -s "$T/err" ] && fail "default easy-cluster at -v 2 wrote errors: $(head -5 "$T/err")"
cp res_cluster.tsv default.tsv
rm -rf tmp res_*
expect_status 0 "$QUELMO" easy-cluster in.fa res tmp
for text in "Shuffle can not be combined" "Multiline fasta can not be combined" "Can not find any score per column" \
    "Continue with --createdb-mode 0"; do
  grep -qF "$text" "$T/out" && fail "default easy-cluster printed '$text'"
done

# options given|a warning that stays
while IFS='|' read -r args warning; do
  [ -z "$args" ] && continue
  rm -rf tmp res_*
  # shellcheck disable=SC2086
  expect_status 0 "$QUELMO" easy-cluster in.fa res tmp -v 2 $args
  expect_contains "$T/out" "$warning"
  expect_same res_cluster.tsv default.tsv
done <<'ROWS'
--createdb-mode 1|Multiline fasta can not be combined with --createdb-mode 1
--shuffle 1|Shuffle can not be combined with --createdb-mode 1
ROWS
finish
