# clust: a result line naming a key the sequence database lacks, databases of
# different sizes and an unknown cluster mode end the run with status 1.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/clust.inc"

make_seqdb s 1:30 2:20 3:10
printf '1\t1\t5\t1.0\t0\n1\t99\t5\t1.0\t0\n2\t2\t5\t1.0\t0\n3\t3\t5\t1.0\t0\n' | make_resultdb unknown 5
for m in 0 1 2 3; do
  expect_status 1 "$QUELMO" clust s unknown c$m --cluster-mode $m
  expect_contains err "Element 99 contained in some alignment list, but not contained in the sequence database!"
done

printf '1\t1\t5\t1.0\t0\n2\t2\t5\t1.0\t0\n' | make_resultdb short 5
expect_status 1 "$QUELMO" clust s short cs
expect_contains err "Sequence db size != result db size"

expect_status 1 "$QUELMO" clust s unknown cm --cluster-mode 4
[ -f cm.dbtype ] && fail "a refused mode left a finished database"
finish
