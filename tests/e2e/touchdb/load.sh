#!/bin/bash
# touchdb maps and loads one file and exits 0, also for split data files
# (nothing to load), a missing path and an index ignored by the environment.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkdb A 0 1 'MKV\n'
expect_status 0 "$QUELMO" touchdb A
expect_contains out "Time for processing"
printf 'a\0' > S.0; printf '1\t0\t2\n' > S.index; dbtype S 0
expect_status 0 "$QUELMO" touchdb S
mkdb A.idx 9 1 'x'
expect_status 0 env QUELMO_IGNORE_INDEX=1 "$QUELMO" touchdb A
expect_contains out "Ignoring precomputed index"
finish
