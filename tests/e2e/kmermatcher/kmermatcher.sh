# kmermatcher: one prefilter entry per input key that starts with the key's
# own line, protein and nucleotide (both strands) input, the same result with
# one thread and many and with a memory limit that forces hash-range splits,
# and no split files left behind.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
DBTOOL="$HERE/../pipeline/dbtool.py"

# check_result IN OUT TYPE: entry keys equal the input keys, each entry's
# first line is "key 0 0", member lines have three integer columns.
check_result() {
  [ "$(python3 "$DBTOOL" type "$2")" = "$3" ] || fail "$2 is not of type $3"
  cut -f1 "$1.index" | sort -n > keys_in
  cut -f1 "$2.index" | sort -n > keys_out
  cmp -s keys_in keys_out || fail "$2 does not hold exactly one entry per key of $1"
  python3 "$DBTOOL" dump "$2" | awk -F'\t' '
    /^== / { key = substr($0, 4); first = 1; next }
    first { if ($0 != key "\t0\t0") { print "entry " key " starts with " $0; bad = 1 } first = 0; next }
    NF != 3 || $1 !~ /^[0-9]+$/ || $2 !~ /^-?[0-9]+$/ || $3 !~ /^-?[0-9]+$/ { print "bad line " $0; bad = 1 }
    END { exit bad }' || fail "$2 has malformed entries"
}

# same_result A B: identical data and index files
same_result() {
  cmp -s "$1" "$2" && cmp -s "$1.index" "$2.index" || fail "$1 and $2 differ"
}

for kind in protein nucleotide; do
  if [ "$kind" = protein ]; then
    fa="$QUELMO_FIXTURES/alignment/scope_small.fa"; type=7; limit=10K
  else
    fa="$QUELMO_FIXTURES/pipeline/dna_pipeline.fa"; type=14; limit=20K
  fi
  expect_status 0 "$QUELMO" createdb "$fa" "db_$kind"
  expect_status 0 "$QUELMO" kmermatcher "db_$kind" "m1_$kind" --threads 1
  check_result "db_$kind" "m1_$kind" "$type"
  expect_status 0 "$QUELMO" kmermatcher "db_$kind" "m4_$kind" --threads 4
  same_result "m1_$kind" "m4_$kind"
  expect_status 0 "$QUELMO" kmermatcher "db_$kind" "ms_$kind" --threads 4 --split-memory-limit "$limit"
  expect_contains out "Process file into "
  same_result "m1_$kind" "ms_$kind"
  ls "ms_${kind}_split_"* >/dev/null 2>&1 && fail "split files of $kind left behind"
  # pairs were found, not only self lines
  [ "$(python3 "$DBTOOL" dump "m1_$kind" | grep -vc '^==')" -gt "$(wc -l < "db_$kind.index")" ] ||
    fail "no candidate pairs for $kind"
done
# nucleotide candidates on the opposite strand carry a negative score
python3 "$DBTOOL" dump m1_nucleotide | awk -F'\t' '$2 < 0' | grep -q . || fail "no reverse-strand candidate"

# split files of an earlier run with other settings are not reused, and an
# unsplit run ignores split markers altogether
printf 'garbage' > stale_split_0
printf 'k=3\n' > stale_split_0.done
cp stale_split_0 unsplit_split_0; cp stale_split_0.done unsplit_split_0.done
expect_status 0 "$QUELMO" kmermatcher db_protein stale --threads 4 --split-memory-limit 10K
same_result m1_protein stale
expect_status 0 "$QUELMO" kmermatcher db_protein unsplit --threads 4
same_result m1_protein unsplit

# an identical sequence pair is always a candidate pair
printf '>a\nMKVLAAGIVALLLAAGCSSSKEETPAATPAAAPAEEKAAS\n>b\nMKVLAAGIVALLLAAGCSSSKEETPAATPAAAPAEEKAAS\n>c\nWWWHHHPPPCCCWWWHHHPPPCCCWWW\n' > pair.fa
expect_status 0 "$QUELMO" createdb pair.fa pair
expect_status 0 "$QUELMO" kmermatcher pair pairm
python3 "$DBTOOL" dump pairm | tr '\n' ' ' | grep -q '== 0 0	0	0 1	' || fail "identical sequences 0 and 1 are no pair"
# sequences beyond 16-bit positions run with 32-bit records and give the same kind of result
long=$(awk 'BEGIN { srand(3); s = ""; for (i = 0; i < 32765; i++) s = s substr("ACDEFGHIKLMNPQRSTVWY", int(rand() * 20) + 1, 1); print s }')
printf '>l1\n%s\n>l2\n%s\n' "$long" "$long" > long.fa
expect_status 0 "$QUELMO" createdb long.fa longdb
expect_status 0 "$QUELMO" kmermatcher longdb longm
python3 "$DBTOOL" dump longm | tr '\n' ' ' | grep -q '== 0 0	0	0 1	' || fail "long identical sequences are no pair"
# an empty database gives an empty result
: > empty; : > empty.index; printf '\000\000\000\000' > empty.dbtype
expect_status 0 "$QUELMO" kmermatcher empty emptym
[ -f emptym.dbtype ] && [ ! -s emptym.index ] || fail "empty input does not give an empty result"
finish
