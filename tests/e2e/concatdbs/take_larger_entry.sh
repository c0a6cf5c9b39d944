#!/bin/bash
# --take-larger-entry keeps one entry per key: A's on a tie, B's only when it
# is strictly longer; a key missing from the other input counts as length 0.
. "$QUELMO_E2E_LIB"
printf 'AA\n\0BB\n\0CC\n\0' > A
printf '1\t0\t4\n2\t4\t4\n3\t8\t4\n' > A.index
printf '\0\0\0\0' > A.dbtype
printf 'xx\n\0yyyy\n\0z\n\0w\n\0' > B
printf '1\t0\t4\n2\t4\t6\n3\t10\t3\n4\t13\t3\n' > B.index
printf '\0\0\0\0' > B.dbtype
expect_status 0 "$QUELMO" concatdbs A B C --preserve-keys --take-larger-entry
printf '1\t0\t4\n2\t8\t6\n3\t4\t4\n4\t14\t3\n' > want.index
printf 'AA\n\0CC\n\0yyyy\n\0w\n\0' > want.data
expect_same C.index want.index
expect_same C want.data
# Without --preserve-keys B's new keys 4..7 follow A's keys: no entry has a
# counterpart, so every entry of A and of B is kept.
expect_status 0 "$QUELMO" concatdbs A B D --take-larger-entry
printf '1\t0\t4\n2\t4\t4\n3\t8\t4\n4\t12\t4\n5\t16\t6\n6\t22\t3\n7\t25\t3\n' > want2.index
expect_same D.index want2.index
finish
