#!/bin/bash
# view prints the named entries back to back, as stored without their NUL;
# nothing else reaches standard output.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"

mkseqdb S 1 MKV 'one' 2 MLL 'two' 3 MRR 'three'
mkdb E 12 1 'x' 2 ''
printf '1\taccA\t0\n3\taccC\t0\n' > S.lookup

# id list | options | expected output
check() {
  expect_status 0 "$QUELMO" view "$1" --id-list "$2" ${3:+$3}
  printf "$4" > want; expect_same out want
}
check S 3,1 "" 'MRR\nMKV\n'
check S 2,2 "" 'MLL\nMLL\n'
check S 1,,2 "" 'MKV\nMLL\n'
check S 3 "--idx-entry-type 2" 'three\n'
check S 1 "--idx-entry-type 3" 'one\n'
check S accC,accA "--id-mode 1" 'MRR\nMKV\n'
check E 2,1 "" 'x'

# A missing key is reported; the others are still printed, exit 0.
expect_status 0 "$QUELMO" view S --id-list 7,1
expect_contains err "Key 7 not found in database"
printf 'MKV\n' > want; expect_same out want
expect_status 0 "$QUELMO" view S --id-list nope,accA --id-mode 1
expect_contains out "Could not find nope in lookup"

# Compressed entries are printed decompressed.
expect_status 0 "$QUELMO" compress S C --threads 1
check C 2,3 "" 'MLL\nMRR\n'
finish
