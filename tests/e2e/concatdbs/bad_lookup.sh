#!/bin/bash
# A .lookup that cannot be read stops the run before C exists: no C, C.index,
# C.dbtype or C.lookup is left behind.
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/make_inputs.inc"
for broken in A B; do
    make_inputs
    printf '1\taccB1\t0\n2\taccB2' > $broken.lookup
    expect_status 1 "$QUELMO" concatdbs A B C
    expect_contains err "Corrupt memory, too many entries!"
    for f in C C.index C.dbtype C.lookup C.source; do
        [ -e "$f" ] && fail "$f left behind when $broken.lookup is corrupt"
    done
done
finish
