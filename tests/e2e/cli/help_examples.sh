#!/bin/bash
# Every file under examples/ that a module's help screen names exists in the
# repository, so that a new user can run the examples as printed.
. "$QUELMO_E2E_LIB"

repo=$(cd "$QUELMO_FIXTURES/../.." && pwd)
[ -f "$repo/examples/example.fa" ] || fail "no examples/example.fa under $repo"
expect_status 0 "$QUELMO" shellcompletion
read -r -a names < "$T/out"
[ "${#names[@]}" -gt 100 ] || fail "only ${#names[@]} command names"
checked=0
for name in "${names[@]}"; do
  "$QUELMO" "$name" -h > help.txt 2>&1
  for path in $(grep -o 'examples/[^ "]*' help.txt | sort -u); do
    checked=$((checked + 1))
    [ -e "$repo/$path" ] || fail "the help of $name names $path, which the repository does not have"
  done
done
# The easy workflows show examples on files of examples/.
[ "$checked" -ge 5 ] || fail "only $checked example paths found in the help screens"
finish
