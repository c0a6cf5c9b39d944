#!/bin/bash
# filterdb: each mode on small entries; unknown operators, unreadable files
# and unparsable columns are errors, not silent keep-all or drop-all.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkdb R 5 1 '1\t0.95\tx\t1e-20\n5\t0.50\ty\t1e-3\n7\t0.90\tz\t1e-30\n' 2 '2\t0.2\tq\t1e-1\n10\t0.99\tr\t1e-50\n' 3 ''

# options | expected dump
run() {
  expect_status 0 "$QUELMO" filterdb R OUT --threads 2 $1
  printf "$2" > want; dump OUT > got; expect_same got want
}
run "--filter-regex ^[17]$" '1\t1\t0.95\tx\t1e-20\n7\t0.90\tz\t1e-30\n\n2\t\n3\t\n'
run "--filter-column 3 --filter-regex ^[yr]$" '1\t5\t0.50\ty\t1e-3\n\n2\t10\t0.99\tr\t1e-50\n\n3\t\n'
run "--trim-to-one-column --filter-column 2" '1\t0.95\n0.50\n0.90\n\n2\t0.2\n0.99\n\n3\t\n'
run "--comparison-operator ge --comparison-value 0.9 --filter-column 2" '1\t1\t0.95\tx\t1e-20\n7\t0.90\tz\t1e-30\n\n2\t10\t0.99\tr\t1e-50\n\n3\t\n'
run "--comparison-operator le --comparison-value 1e-10 --filter-column 4" '1\t1\t0.95\tx\t1e-20\n7\t0.90\tz\t1e-30\n\n2\t10\t0.99\tr\t1e-50\n\n3\t\n'
run "--filter-expression \$1*\$2>=2.5" '1\t5\t0.50\ty\t1e-3\n7\t0.90\tz\t1e-30\n\n2\t10\t0.99\tr\t1e-50\n\n3\t\n'
run "--extract-lines 1" '1\t1\t0.95\tx\t1e-20\n\n2\t2\t0.2\tq\t1e-1\n\n3\t\n'
run "--beats-first --filter-column 4 --comparison-operator le" '1\t1\t0.95\tx\t1e-20\n7\t0.90\tz\t1e-30\n\n2\t2\t0.2\tq\t1e-1\n10\t0.99\tr\t1e-50\n\n3\t\n'
run "--sort-entries 2 --filter-column 2" '1\t1\t0.95\tx\t1e-20\n7\t0.90\tz\t1e-30\n5\t0.50\ty\t1e-3\n\n2\t10\t0.99\tr\t1e-50\n2\t0.2\tq\t1e-1\n\n3\t\n'
run "--sort-entries 1 --filter-column 4" '1\t7\t0.90\tz\t1e-30\n1\t0.95\tx\t1e-20\n5\t0.50\ty\t1e-3\n\n2\t10\t0.99\tr\t1e-50\n2\t0.2\tq\t1e-1\n\n3\t\n'
# The first mode in the fixed order wins: extract-lines before comparison.
run "--extract-lines 1 --comparison-operator ge --comparison-value 0.99 --filter-column 2" '1\t1\t0.95\tx\t1e-20\n\n2\t2\t0.2\tq\t1e-1\n\n3\t\n'
# Self matches are kept whatever the rule.
run "--filter-regex ^7$ --add-self-matches" '1\t1\t0.95\tx\t1e-20\n7\t0.90\tz\t1e-30\n\n2\t2\t0.2\tq\t1e-1\n\n3\t\n'

# Filter file, plain and as a database; negative filter.
printf '5 extra\n10\n' > list
run "--filter-file list" '1\t5\t0.50\ty\t1e-3\n\n2\t10\t0.99\tr\t1e-50\n\n3\t\n'
mkdb LISTDB 12 1 '7\n' 2 '2\tfoo\n'
run "--filter-file LISTDB --positive-filter 0" '1\t1\t0.95\tx\t1e-20\n5\t0.50\ty\t1e-3\n\n2\t10\t0.99\tr\t1e-50\n\n3\t\n'

# Mapping: two pairs for one old value give two lines in file order.
printf '5\tfive\n1\tone\n5\tcinq\n' > map
run "--mapping-file map" '1\tone\t0.95\tx\t1e-20\nfive\t0.50\ty\t1e-3\ncinq\t0.50\ty\t1e-3\n\n2\t\n3\t\n'

# Join: the joined entry (or one of its fields) after a TAB.
mkdb J 12 5 'a\tb\n' 10 'c\td\n'
run "--join-db J" '1\t5\t0.50\ty\t1e-3\ta\tb\n\n2\t10\t0.99\tr\t1e-50\tc\td\n\n3\t\n'
run "--join-db J --column-to-take 1" '1\t5\t0.50\ty\t1e-3\tb\n\n2\t10\t0.99\tr\t1e-50\td\n\n3\t\n'

# Priority sort by weights of the column's key.
printf '5 3.0\n7 2.0\nbad line\n' > weights
run "--sort-entries 4 --weights weights" '1\t5\t0.50\ty\t1e-3\n7\t0.90\tz\t1e-30\n1\t0.95\tx\t1e-20\n\n2\t2\t0.2\tq\t1e-1\n10\t0.99\tr\t1e-50\n\n3\t\n'
expect_contains out "Invalid line in weights file: bad line"

# Output keeps the input's type; --compressed sets bit 31.
expect_status 0 "$QUELMO" filterdb R C --extract-lines 1 --compressed 1
[ "$(word C)" = $((0x80000005)) ] || fail "compressed type word $(word C)"

# Errors: each refused with its message and exit 1.
mkdb TXT 12 1 'abc\t1\n'
while IFS='|' read -r db opts message; do
  expect_status 1 "$QUELMO" filterdb "$db" BAD $opts < /dev/null
  expect_contains err "$message"
done <<'ROWS'
R|--comparison-operator gt --comparison-value 1|Unknown comparison operator "gt"
R|--beats-first --comparison-operator xx|Unknown comparison operator "xx"
R|--mapping-file missing.map|Cannot open mapping file missing.map
R|--filter-file missing.list|File missing.list does not exist
R|--filter-regex (|Error in regex (
R|--filter-column 9|Column=9 does not exist in line
R|--sort-entries 4|Weights file (--weights) must be specified for priority sorting.
R|--sort-entries 4 --weights nowhere|Cannot open weights file nowhere
TXT|--comparison-operator ge --comparison-value 1|Can not parse column 1 of line abc
TXT|--filter-expression $1>0|Can not parse column 1 of line abc
R|--filter-expression $7>0|Column=7 does not exist in line
ROWS
expect_status 1 "$QUELMO" filterdb R BAD --filter-expression '1+'
expect_contains err "Error in expression 1+"
finish
