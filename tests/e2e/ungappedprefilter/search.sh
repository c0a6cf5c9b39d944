# ungappedprefilter: every query against every target; type-7 entries
# "key TAB score TAB 0" in a fixed order; followed by align it finds the same
# best target per query as the k-mer prefilter followed by align.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"
. "$HERE/../ungappedprefilter/exhaustive.inc"

# Upper case, as the k-mer path's fixtures.
split_dbs
make_db all.fa all

expect_status 0 "$QUELMO" ungappedprefilter q t u1 --threads 1
[ "$(od -An -tu4 u1.dbtype | tr -d ' ')" = 7 ] || fail "result type is not 7"
[ "$(wc -l < u1.index)" -eq 20 ] || fail "not one entry per query"
dump_result u1 > u1.txt
expect_hit_lines u1.txt
# Every kept score is above --min-ungapped-score (15).
awk '!/^== / && $2 <= 15 { bad = 1 } END { exit bad }' u1.txt || fail "score at or below the threshold kept"

# The same entries with any thread count.
expect_status 0 "$QUELMO" ungappedprefilter q t u4 --threads 4
dump_result u4 > u4.txt
expect_same u1.txt u4.txt

# --max-seqs keeps the head of the full list.
expect_status 0 "$QUELMO" ungappedprefilter q t u2 --max-seqs 2 --threads 2
dump_result u2 > u2.txt
awk '/^== / { print; n = 0; next } n++ < 2' u1.txt > u1head.txt
expect_same u2.txt u1head.txt

# Best target after align equals that of the k-mer prefilter + align path.
expect_kmer_path_best u1

# Hits name target keys, not positions: a target database with gaps in its keys.
awk 'NR % 2 == 0 { print $1 }' t.index > odd.keys
expect_status 0 "$QUELMO" createsubdb odd.keys t todd
expect_status 0 "$QUELMO" ungappedprefilter q todd uodd
dump_result uodd | awk '!/^== / { print $1 }' | sort -u > uodd.keys
[ -s uodd.keys ] || fail "no hits against the subset"
[ -z "$(sort -u odd.keys | comm -13 - uodd.keys)" ] || fail "hit keys outside the target database"

# Same database: every query keeps itself even when nothing else reaches the
# threshold (255 is the engine's ceiling).
expect_status 0 "$QUELMO" ungappedprefilter all all self --min-ungapped-score 255 --threads 3
dump_result self | awk '/^== / { q = $2; n = 0; next } { n++; if (n > 1 || $1 != q) bad = 1 } END { exit bad }' \
    || fail "identity not kept alone"
[ "$(wc -l < self.index)" -eq 60 ] || fail "same-database run lost queries"

# --taxon-list: all keys 0-19 human (9606 below 9605), 20-39 mouse, 40-59 unmapped.
awk 'BEGIN { for (k = 0; k < 40; k++) printf "%d\t%d\n", k, k < 20 ? 9606 : 10090 }' > all_mapping
printf '1\t|\t1\t|\tno rank\t|\n9605\t|\t1\t|\tgenus\t|\n9606\t|\t9605\t|\tspecies\t|\n10090\t|\t1\t|\tspecies\t|\n' > all_nodes.dmp
printf '1\t|\troot\t|\t\t|\tscientific name\t|\n' > all_names.dmp
: > all_merged.dmp
for case in '9605:$1 < 20' '9606,10090:$1 < 40' '!9606:$1 >= 20'; do
    expr=${case%%:*}; keep=${case#*:}
    expect_status 0 "$QUELMO" ungappedprefilter q all tax --taxon-list "$expr" --threads 2
    kept=$(dump_result tax | awk '!/^== / { print $1 }' | sort -un)
    [ -n "$kept" ] || fail "--taxon-list $expr kept nothing"
    [ -z "$(echo "$kept" | awk "!($keep)")" ] || fail "--taxon-list $expr kept other targets"
    rm -f tax tax.*
done

# A lower-case target is read as residues: it scores as its upper-case twin;
# with --mask-lower-case 1 it is scored as X and only the twin is found.
printf '>q\nMKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQ\n' > s.fa
printf '>up\nMKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQ\n>low\nmktayiakqrqisfvkshfsrqleerlglievqapilsrvgdgtqdnlsgaekavqvkvkalpdaq\n' > st.fa
make_db s.fa s
make_db st.fa st
expect_status 0 "$QUELMO" ungappedprefilter s st soft
dump_result soft | grep -v '^== ' | awk '{ print $1, $2 }' > soft.txt
[ "$(cut -d' ' -f1 soft.txt | tr '\n' ' ')" = "0 1 " ] && [ "$(cut -d' ' -f2 soft.txt | uniq | wc -l)" -eq 1 ] ||
  fail "lower-case target not scored as its twin: $(cat soft.txt)"
expect_status 0 "$QUELMO" ungappedprefilter s st masked --mask-lower-case 1
[ "$(dump_result masked | grep -v '^== ' | cut -f1)" = 0 ] || fail "--mask-lower-case 1: lower-case target not masked"

# An empty target database gives every query an entry holding only the NUL;
# an empty query database gives no entries.
: > empty; : > empty.index; write_dbtype empty.dbtype 0
: > empty_h; : > empty_h.index; write_dbtype empty_h.dbtype 12
expect_status 0 "$QUELMO" ungappedprefilter q empty none
[ "$(wc -l < none.index)" -eq 20 ] || fail "empty target: not one entry per query"
awk -F'\t' '$3 != 1 { bad = 1 } END { exit bad }' none.index || fail "empty target: entries not empty"
expect_status 0 "$QUELMO" ungappedprefilter empty t noq
[ -s noq.index ] && fail "empty query database wrote entries"

# The GPU path needs the padded target and a GPU build.
expect_status 1 "$QUELMO" ungappedprefilter q t g --gpu 1
expect_contains err "Database t is not a valid GPU database"
expect_contains err "Please call: makepaddedseqdb t t_pad"
expect_status 1 env QUELMO_FORCE_GPU=1 "$QUELMO" ungappedprefilter q t g
expect_contains err "Database t is not a valid GPU database"
# The hint names the sequence database with its path (not an index beside it,
# which has no headers), and the command runs as printed; the emulated GPU
# then searches its output.
mkdir sub
make_db t.fa sub/t
make_db t.fa ti
expect_status 0 "$QUELMO" createindex ti idx_tmp
# command line | the sequence database named
while IFS='|' read -r line named; do
    read -r -a cmd <<<"$line"
    rm -rf "${named}_pad"* hint_tmp
    expect_status 1 "$QUELMO" "${cmd[@]}"
    hint=$(sed -n 's/^Please call: //p' err)
    [ "$hint" = "makepaddedseqdb $named ${named}_pad" ] || { fail "'$line' gave the hint '$hint'"; continue; }
    read -r -a printed <<<"$hint"
    expect_status 0 "$QUELMO" "${printed[@]}"
    expect_status 0 "$QUELMO_GPUEMU" ungappedprefilter q "${named}_pad" g_hint --gpu 1
done <<'CASES'
ungappedprefilter q ti.idx g --gpu 1|ti
easy-search q.fa ti hint.m8 hint_tmp --gpu 1|ti
ungappedprefilter q sub/t g --gpu 1|sub/t
easy-search q.fa sub/t hint.m8 hint_tmp --gpu 1|sub/t
gpuserver sub/t|sub/t
CASES

expect_status 0 "$QUELMO" makepaddedseqdb t t_pad
if [ "${QUELMO_BUILD_CUDA:-0}" = 1 ] && [ -e /dev/nvidiactl ]; then
  # A machine with a GPU runs the scan (the emulated build's tests check it).
  expect_status 0 "$QUELMO" ungappedprefilter q t_pad g --gpu 1
elif [ "${QUELMO_BUILD_CUDA:-0}" = 1 ]; then
  # Without a GPU driver the first CUDA call fails and the library's CUDA
  # error report (standard output) ends the run.
  # The facade's device query is the first CUDA call; QUELMO_FORCE_GPU takes
  # the same path without --gpu.
  for force in "" QUELMO_FORCE_GPU=1; do
    if [ -n "$force" ]; then
      expect_status 1 env "$force" "$QUELMO" ungappedprefilter q t_pad g
    else
      expect_status 1 "$QUELMO" ungappedprefilter q t_pad g --gpu 1
    fi
    tail -n 1 out | grep -Eq '^CUDA error: [^:]+ : lib/libpendra/src/pendra\.cu, line [0-9]+$' ||
      fail "stdout does not end with the CUDA error report: $(tail -n 3 out)"
    [ ! -e g.dbtype ] || fail "a failed GPU run left a result database"
    ls -d g.[0-9]* g.index.[0-9]* g.unfinished* >/dev/null 2>&1 && fail "a failed GPU run left its thread files"
  done
else
  expect_status 1 "$QUELMO" ungappedprefilter q t_pad g --gpu 1
  expect_contains err "no GPU support"
fi
finish
