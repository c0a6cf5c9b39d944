# alignall: every member of a group against every member, lines prefixed with
# the first member's key; mode 4 refused.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/../align/dbdump.inc"
expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/scope_small.fa" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln
expect_status 0 "$QUELMO" alignall q aln all -a --add-self-matches 1
dump_db all > all.txt
awk -F'\t' 'NF != 12 { print; exit 1 }' all.txt || fail "lines are not key + result line with backtrace"
# each member aligned with itself: first column equals the target key at identity 1
awk -F'\t' '$1 == $2 && $4 == "1.000"' all.txt | grep -q . || fail "no member aligned with itself"
od -An -tu4 all.dbtype | grep -qw 12 || fail "output is not generic"
expect_status 1 "$QUELMO" alignall q aln all4 --alignment-mode 4
expect_contains err "Use rescorediagonal for ungapped alignment mode."
finish
