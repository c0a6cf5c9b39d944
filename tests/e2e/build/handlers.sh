#!/bin/bash
# Every handler of the command table is linked into quelmo as the module's own
# (strong) function: no weak stand-in answers for a command in the binary, so
# a handler lost in a change fails the link instead of linking quietly.
. "$QUELMO_E2E_LIB"
SRC="$(cd "$(dirname "$QUELMO_E2E_LIB")/../.." && pwd)"
command -v nm > /dev/null || { echo "SKIP: no nm"; exit 0; }

sed -n 's/^int \([a-z0-9_]*\)(int argc, const char \*\*argv, const Command &command);$/\1/p' \
  "$SRC/framework/CommandDeclarations.h" | sort > declared
[ "$(wc -l < declared)" -eq 135 ] || fail "fixture: $(wc -l < declared) handlers declared, not 135"
nm -C --defined-only "$QUELMO" > symbols || fail "nm cannot read $QUELMO"
# "ADDRESS TYPE name(int, char const**, Command const&)": T for a strong
# definition, W or V for a weak one.
sed -n 's/^[0-9a-f]* \([A-Za-z]\) \([a-z0-9_]*\)(int, char const\*\*, Command const&)$/\2 \1/p' symbols |
  sort > linked
awk '$2 == "T"' linked | cut -d' ' -f1 > strong
missing=$(comm -23 declared strong | tr '\n' ' ')
[ -z "$missing" ] || fail "handlers not linked as the module's own function: $missing"
grep -q "is not available yet" "$QUELMO" && fail "the binary holds the 'not available yet' stand-in"
finish
