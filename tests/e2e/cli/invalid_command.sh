#!/bin/bash
# An unknown command word: extended screen, "Invalid Command" and a suggestion.
. "$QUELMO_E2E_LIB"

expect_status 1 "$QUELMO" serch
expect_contains "$T/out" "Invalid Command: serch"
expect_contains "$T/out" "Did you mean \"$QUELMO easy-search\"?"
expect_contains "$T/out" "Special-purpose utilities"

expect_status 1 "$QUELMO" convertalis2
expect_contains "$T/out" "Did you mean \"$QUELMO convertalis\"?"

expect_status 1 "$QUELMO" CREATEDB
expect_contains "$T/out" "Invalid Command: CREATEDB"
grep -q "Did you mean" "$T/out" "$T/err" && fail "upper-case word got a suggestion"

expect_status 1 "$QUELMO" ""
grep -q "Did you mean" "$T/out" "$T/err" && fail "empty word got a suggestion"
finish
