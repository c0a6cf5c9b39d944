#!/bin/bash
# A type file that is not 4 bytes long is refused.
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/make_inputs.inc"
make_inputs
printf '\0\0\0' > B.dbtype
expect_status 1 "$QUELMO" concatdbs A B C
expect_contains err "File size of B.dbtype seems to be wrong!"
[ -e C.dbtype ] && fail "C.dbtype written for a refused run"
finish
