# kmerindexdb and kmersearch: the linear-search index of a protein and a
# nucleotide database, a search of each database against its own index (every
# sequence finds itself; nucleotide hits carry the strand in the score sign),
# split runs equal to runs in memory, both result directions, the compatibility
# check of an existing index and the refusals.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
DBTOOL="$HERE/../pipeline/dbtool.py"

same_entries() {
  python3 "$DBTOOL" dump "$1" > "$1.txt"; python3 "$DBTOOL" dump "$2" > "$2.txt"
  cmp -s "$1.txt" "$2.txt" || { fail "$1 and $2 differ"; diff "$1.txt" "$2.txt" | head -5 >&2; }
}

for kind in protein nucleotide; do
  if [ "$kind" = protein ]; then
    fa="$QUELMO_FIXTURES/alignment/scope_small.fa"; type=7; limit=10K
  else
    fa="$QUELMO_FIXTURES/pipeline/dna_pipeline.fa"; type=14; limit=5K
  fi
  expect_status 0 "$QUELMO" createdb "$fa" $kind
  expect_status 0 "$QUELMO" kmerindexdb $kind $kind
  [ "$(python3 "$DBTOOL" type $kind.linidx)" = 9 ] || fail "$kind.linidx is not an index"
  for key in 0 1 2 5 6 9 10 11 12 13 18 19 22; do
    cut -f1 $kind.linidx.index | grep -qx "$key" || fail "$kind.linidx lacks entry $key"
  done
  # the copies of the database are aliases when both paths are equal
  [ "$(awk '$1==5{print $2}' $kind.linidx.index)" = "$(awk '$1==7{print $2}' $kind.linidx.index)" ] ||
    fail "$kind.linidx does not alias its source database"

  expect_status 0 "$QUELMO" kmersearch $kind $kind.linidx s_$kind --threads 1
  [ "$(python3 "$DBTOOL" type s_$kind)" = $type ] || fail "s_$kind is not of type $type"
  # every sequence is listed in some entry: the index keeps each k-mer of the
  # longest sequence holding it, which is the sequence itself unless a longer
  # one contains it
  python3 "$DBTOOL" dump s_$kind | awk -F'\t' '!/^== / { hit[$1] = 1 } END { for (k in hit) n++; print n + 0 }' > hit_$kind
  [ "$(cat hit_$kind)" = "$(wc -l < $kind.index | tr -d ' ')" ] || fail "$kind: not every query sequence is found"
  expect_status 0 "$QUELMO" kmersearch $kind $kind.linidx s4_$kind --threads 4
  same_entries s_$kind s4_$kind
  expect_status 0 "$QUELMO" kmersearch $kind $kind.linidx ss_$kind --threads 4 --split-memory-limit $limit
  expect_contains out "Process file into "
  same_entries s_$kind ss_$kind
  ls ss_${kind}_tmp_* >/dev/null 2>&1 && fail "part files of $kind left behind"

  # an index built in hash-range splits holds the same records
  mkdir split_$kind && cp $kind $kind.index $kind.dbtype ${kind}_h ${kind}_h.index ${kind}_h.dbtype split_$kind/
  expect_status 0 "$QUELMO" kmerindexdb split_$kind/$kind split_$kind/$kind --split-memory-limit $limit
  expect_contains out "Merge splits"
  ls split_$kind/${kind}_split_* >/dev/null 2>&1 && fail "index split files of $kind left behind"
  expect_status 0 "$QUELMO" kmersearch $kind split_$kind/$kind.linidx sx_$kind
  same_entries s_$kind sx_$kind
done
python3 "$DBTOOL" dump s_nucleotide | awk -F'\t' 'NF == 3 && $2 < 0' | grep -q . || fail "no reverse-strand hit"

# similar k-mers are coded like the index's exact k-mers, so they find the same sequences
expect_status 0 "$QUELMO" kmersearch protein protein.linidx sim_protein --pick-n-sim-kmer 3
python3 "$DBTOOL" dump sim_protein | awk -F'\t' '!/^== / { hit[$1] = 1 } END { for (k in hit) n++; print n + 0 }' > hit_sim
[ "$(cat hit_sim)" = "$(wc -l < protein.index | tr -d ' ')" ] || fail "similar k-mers miss query sequences"

# query-centric results list the same pairs the other way round
expect_status 0 "$QUELMO" kmersearch protein protein.linidx q_protein --result-direction 0
python3 "$DBTOOL" dump s_protein | awk -F'\t' '/^== /{ key = substr($0, 4); next } { print $1, key, $2, -$3 }' | sort > t_pairs
python3 "$DBTOOL" dump q_protein | awk -F'\t' '/^== /{ key = substr($0, 4); next } { print key, $1, $2, $3 }' | sort > q_pairs
expect_same t_pairs q_pairs

# compatibility of an existing index
expect_status 0 "$QUELMO" kmerindexdb protein protein --check-compatible 1
expect_contains out "Index is already up to date and compatible."
# the index records what its META words and entries hold, and only that: the
# program's version text as GENERATOR, no key 17
python3 "$DBTOOL" dump protein.linidx | awk '/^== /{ key = substr($0, 4); next } key == 22' > generator
[ "$(cat generator)" = "$("$QUELMO" version)" ] || fail "GENERATOR is '$(cat generator)', not the version text"
cut -f1 protein.linidx.index | grep -qx 17 && fail "protein.linidx has an entry 17"
while read -r opt value name; do
  # shellcheck disable=SC2086
  expect_status 1 "$QUELMO" kmerindexdb protein protein --check-compatible 2 $opt $value
  expect_contains err "Index is incompatible. Incompatible parameter: $name"
done <<'ROWS'
-k 7 kmerSize
--mask 1 maskMode
--max-seq-len 3000 maxSeqLen
--spaced-kmer-mode 1 spacedKmer
ROWS
# an index of an earlier build with its selection settings under key 17 is
# still checked against them
mkdir old && cp protein protein.index protein.dbtype protein_h protein_h.index protein_h.dbtype old/
cp protein.linidx protein.linidx.index protein.linidx.dbtype old/
size=$(stat -c %s old/protein.linidx)
printf 'hashShift=5\n\0' >> old/protein.linidx
printf '17\t%s\t13\n' "$size" >> old/protein.linidx.index
sort -n -o old/protein.linidx.index old/protein.linidx.index
expect_status 1 "$QUELMO" kmerindexdb old/protein old/protein --check-compatible 2
expect_contains err "Incompatible parameter: hashShift"

# refusals
expect_status 1 "$QUELMO" kmersearch protein protein noindex
expect_contains err "Create index before calling kmersearch with quelmo createlinindex."
expect_status 1 "$QUELMO" kmersearch nucleotide protein.linidx mixed
expect_contains err "Dbtype of query and target database do not match !"
# an empty query database and an empty index give empty results
: > none; : > none.index; printf '\001\000\000\000' > none.dbtype
: > none_h; : > none_h.index; printf '\014\000\000\000' > none_h.dbtype
expect_status 0 "$QUELMO" kmerindexdb none none
expect_status 0 "$QUELMO" kmersearch none none.linidx none_vs_none
expect_status 0 "$QUELMO" kmersearch nucleotide none.linidx all_vs_none
[ ! -s none_vs_none.index ] && [ ! -s all_vs_none.index ] || fail "empty inputs give entries"
finish
