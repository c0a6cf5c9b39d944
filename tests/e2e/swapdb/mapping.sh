# swapdb inverts a mapping: entries 1 and 2 holding key 5 become entry 5
# holding 1 and 2; the rest of each line is kept; tiny memory limits split.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
printf '1\t5\n2\t5\textra text\n3\t0\n3\t7 x\n' > map.tsv
expect_status 0 "$QUELMO" tsv2db map.tsv map --output-dbtype 12
expect_status 0 "$QUELMO" swapdb map swapped --threads 3
[ "$(cut -f1 swapped.index | tr '\n' ' ')" = "0 5 7 " ] || fail "keys: $(cut -f1 swapped.index | tr '\n' ' ')"
dump_db swapped | sort > got
printf '1\n2\textra text\n3\n3 x\n' | sort > want
expect_same got want
expect_status 0 "$QUELMO" swapdb map split --split-memory-limit 1
dump_db split | sort > got.split
expect_same got got.split
cmp -s map.dbtype swapped.dbtype || fail "type word"
finish
