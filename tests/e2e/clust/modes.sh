# clust: the clusters of every cluster mode on small hand-made result
# databases, the "Number of clusters" line, member order, every result type,
# and the same output with one thread and many.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/clust.inc"
TAB=$(printf '\t')

# case_ NAME MODES "key:length ..." TYPE "result lines" "expected clusters" [options]
# Result lines are "entryKey field field ..." separated by "|"; expected
# clusters are "rep: rep member ..." separated by "|", in key order.
case_() {
  name=$1 modes=$2 seqs=$3 type=$4 lines=$5 want=$6; shift 6
  # shellcheck disable=SC2086
  make_seqdb "s_$name" $seqs
  printf '%s\n' "$lines" | tr '|' '\n' | sed "s/ /$TAB/g" | make_resultdb "r_$name" "$type"
  printf '%s\n' "$want" | tr '|' '\n' > "want_$name"
  nclu=$(grep -c . "want_$name")
  for m in $modes; do
    for t in 1 4; do
      expect_status 0 "$QUELMO" clust "s_$name" "r_$name" "c_${name}_$m" --cluster-mode "$m" --threads "$t" "$@"
      expect_contains out "Number of clusters: $nclu"
      clusters "c_${name}_$m" > "got_${name}_$m"
      cmp -s "want_$name" "got_${name}_$m" || {
        fail "$name: mode $m, $t threads"; diff "want_$name" "got_${name}_$m" >&2; }
    done
  done
}

# 7 and 9 join 5 in every mode, from an alignment, a prefilter and a cluster result
case_ aln_one "0 1 2 3" "5:30 7:20 9:10" 5 \
  "5 5 100 1.000 0|5 9 80 0.857 0|5 7 90 0.900 0|7 7 100 1.000 0|9 9 100 1.000 0" "5: 5 7 9"
case_ pref_one "0 1 2 3" "5:30 7:20 9:10" 7 "5 5 0 0|5 9 -3 2|5 7 4 0|7 7 0 0|9 9 0 0" "5: 5 7 9"
case_ bipref_one "0 1 2" "5:30 7:20 9:10" 14 "5 5 0 0|5 9 -3 2|5 7 4 0|7 7 0 0|9 9 0 0" "5: 5 7 9"
case_ clu_one "0 1 2" "5:30 7:20 9:10" 6 "5 5|5 7|5 9|7 7|9 9" "5: 5 7 9"
# members in numeric order (9 before 10); 12 is a singleton
case_ numeric "0 1 2" "20:40 9:30 10:20 12:10" 5 \
  "20 20 1 1.0 0|20 10 1 1.0 0|20 9 1 1.0 0|9 9 1 1.0 0|10 10 1 1.0 0|12 12 1 1.0 0" "12: 12|20: 20 9 10"
# set cover, four sets of size 2: the highest local id (the shortest) goes first
case_ tie 0 "1:50 2:40 3:30 4:20" 5 "1 1 1 1.0 0|1 3 1 1.0 0|2 2 1 1.0 0|2 4 1 1.0 0|3 3 1 1.0 0|4 4 1 1.0 0" \
  "3: 3 1|4: 4 2"
# a chain 1-2-3-4: each mode cuts it its own way
CHAIN="1 1 1 1.0 0|1 2 1 1.0 0|2 2 1 1.0 0|2 3 1 1.0 0|3 3 1 1.0 0|3 4 1 1.0 0|4 4 1 1.0 0"
case_ chain_cover 0 "1:40 2:30 3:20 4:10" 5 "$CHAIN" "1: 1|3: 3 2 4"
case_ chain_cc 1 "1:40 2:30 3:20 4:10" 5 "$CHAIN" "3: 3 1 2 4"
# depth limit 1 on a chain of six: 3 joins root 5 unexpanded, then root 2 takes it over
CHAIN6="$CHAIN|4 5 1 1.0 0|5 5 1 1.0 0|5 6 1 1.0 0|6 6 1 1.0 0"
case_ chain6_cc 1 "1:60 2:50 3:40 4:30 5:20 6:10" 5 "$CHAIN6" "5: 5 1 2 3 4 6"
case_ chain6_cc_depth1 1 "1:60 2:50 3:40 4:30 5:20 6:10" 5 "$CHAIN6" "2: 2 1 3|5: 5 4 6" --max-iterations 1
case_ chain_greedy "2 3" "1:40 2:30 3:20 4:10" 5 "$CHAIN" "1: 1 2|3: 3 4"
# greedy: 1 lists only itself and is claimed by the later 2; 3 stays alone
case_ greedy_claim "2 3" "1:30 2:20 3:10" 5 "1 1 1 1.0 0|2 2 1 1.0 0|2 1 1 1.0 0|3 3 1 1.0 0" "2: 2 1|3: 3"
# set cover moves an assigned member (2) to a later representative (5) only
# for a strictly higher score; an alignment score of 40000 counts as the
# highest score, not as a negative 16-bit number
COVER="1 1 500 1.0 0|1 2 100 0.5 0|1 3 100 0.5 0|1 4 100 0.5 0|2 2 500 1.0 0|3 3 500 1.0 0|4 4 500 1.0 0|5 5 500 1.0 0"
case_ cover_higher 0 "1:50 2:40 3:30 4:20 5:10" 5 "$COVER|5 2 40000 0.9 0" "1: 1 3 4|5: 5 2" --similarity-type 1
case_ cover_equal 0 "1:50 2:40 3:30 4:20 5:10" 5 "$COVER|5 2 100 0.5 0" "1: 1 2 3 4|5: 5" --similarity-type 1
case_ cover_seqid 0 "1:50 2:40 3:30 4:20 5:10" 5 "$COVER|5 2 1 0.9 0" "1: 1 3 4|5: 5 2" --similarity-type 2
# --weights: heaviest first, keys missing from the file last (by key)
printf '3 5.0\n2 1.0\n' > weights.txt
W="1 1 1 1.0 0|1 3 1 1.0 0|2 2 1 1.0 0|2 3 1 1.0 0|3 3 1 1.0 0|3 1 1 1.0 0|3 2 1 1.0 0"
case_ unweighted 2 "1:30 2:20 3:10" 5 "$W" "1: 1 3|2: 2"
case_ weighted 2 "1:30 2:20 3:10" 5 "$W" "3: 3 1 2" --weights weights.txt
# empty result entries: each sequence is its own cluster
make_seqdb s_empty_entries 1:30 2:20
printf '\000\000' > r_empty_entries
printf '1\t0\t1\n2\t1\t1\n' > r_empty_entries.index
printf '\005\000\000\000' > r_empty_entries.dbtype
for m in 0 1 2; do
  expect_status 0 "$QUELMO" clust s_empty_entries r_empty_entries c_empty_$m --cluster-mode $m
  [ "$(clusters c_empty_$m | tr '\n' '|')" = "1: 1|2: 2|" ] || fail "empty entries, mode $m"
done
# empty databases: an empty cluster database
: > s_none; : > s_none.index; printf '\000\000\000\000' > s_none.dbtype
: > r_none; : > r_none.index; printf '\005\000\000\000' > r_none.dbtype
for m in 0 1 2; do
  expect_status 0 "$QUELMO" clust s_none r_none c_none_$m --cluster-mode $m
  expect_contains out "Number of clusters: 0"
  [ -s c_none_$m.index ] && fail "empty input gave entries in mode $m"
  [ -f c_none_$m.dbtype ] || fail "empty input gave no database in mode $m"
done

# compressed output reads back as the same entries
expect_status 0 "$QUELMO" clust s_aln_one r_aln_one cz --compressed 1
[ $(( $(od -An -tu4 cz.dbtype | tr -d " ") & 2147483648 )) -ne 0 ] || fail "compressed flag missing in the type word"
expect_status 0 "$QUELMO" decompress cz cz_plain
[ "$(clusters cz_plain)" = "5: 5 7 9" ] || fail "compressed clustering differs"

# modes 2 and 3 write identical databases
cmp -s c_chain_greedy_2 c_chain_greedy_3 || fail "greedy modes 2 and 3 differ"
finish
