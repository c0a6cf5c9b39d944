#!/bin/bash
# apply runs the program from an argument vector per entry: the entry on its
# standard input, its output as the new entry, QUELMO_ENTRY_NAME set to the
# key. A program that fails or cannot start is reported with the (unsigned)
# key and makes the command exit 1.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkdb IN 12 1 'abc\n' 2 'de\nfgh\n' 3 '' 4294967295 'x\n' 7 'longest entry\n' 8 'a\n' 9 'b\n'
for threads in 1 3 8; do
  expect_status 0 "$QUELMO" apply IN OUT$threads --threads $threads -- cat
  printf '1\tabc\n\n2\tde\nfgh\n\n3\t\n7\tlongest entry\n\n8\ta\n\n9\tb\n\n4294967295\tx\n\n' > want
  dump OUT$threads > got; expect_same got want
  ls | grep -q "OUT${threads}_tmp_" && fail "part databases left behind"
done
[ "$(word OUT1)" = 12 ] || fail "type word $(word OUT1)"

# The key reaches the program, also over an inherited definition; arguments
# are passed as they are, with no shell between (the ';' is no separator).
printf '#!/bin/sh\nprintf "%%s|%%s|%%s\\n" "$QUELMO_ENTRY_NAME" "$1" "$2"\ncat >/dev/null\n' > show.sh; chmod +x show.sh
expect_status 0 env QUELMO_ENTRY_NAME=stale "$QUELMO" apply IN NAMES --threads 2 -- ./show.sh 'a b' ';echo no'
printf '1\t1|a b|;echo no\n\n2\t2|a b|;echo no\n\n3\t\n' > want
dump NAMES | head -5 > got; expect_same got want
dump NAMES | grep -q '^4294967295	4294967295|a b|;echo no$' || fail "large key not passed unsigned"
grep -q stale NAMES && fail "inherited QUELMO_ENTRY_NAME reached the program"

# A program that exits 3 keeps its output; the failure is reported.
printf '#!/bin/sh\ncat\n[ "$QUELMO_ENTRY_NAME" = 2 ] && exit 3\nexit 0\n' > fail2.sh; chmod +x fail2.sh
expect_status 1 "$QUELMO" apply IN FAILED --threads 2 -- ./fail2.sh
expect_contains err "Entry 2 exited with error code 3!"
dump FAILED | grep -q "^2	de" || fail "output of the failing run lost"

# A program that cannot start: reported, its entries missing, exit 1.
expect_status 1 "$QUELMO" apply IN NONE --threads 2 -- ./no-such-program
expect_contains err "posix_spawn failed"
expect_contains err "Entry 4294967295 system error number"

# A program that prints without reading its input still gives its output.
expect_status 0 "$QUELMO" apply IN CONST --threads 1 -- echo constant
printf '1\tconstant\n\n' > want; dump CONST | head -2 > got; expect_same got want

# Output larger than the pipe while input is still being written.
head -c 300000 /dev/zero | tr '\0' 'A' > big.txt
mkdb BIG 12 5 "$(cat big.txt)"
expect_status 0 "$QUELMO" apply BIG BIGOUT --threads 1 -- cat
[ "$(data BIGOUT | wc -c)" = 300001 ] || fail "large entry not passed through whole"

# No program after --.
expect_status 1 "$QUELMO" apply IN X --
finish
