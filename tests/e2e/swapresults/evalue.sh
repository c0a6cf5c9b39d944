# swapresults recomputes the e-value of a swapped alignment line for the
# other direction: the target becomes the query and the query database the
# searched one. Pinned against searching that direction: for every pair found
# both ways with the same bit score, the swapped e-value equals the reverse
# search's up to the rounding of the stored bit score (less than a factor of
# 2^0.5, and a little for the length correction); the query database is a third of the target's, so a swapped
# e-value computed over the wrong database is far off.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
DBTOOL="$HERE/../pipeline/dbtool.py"
export QUELMO_FORCE_MERGE=1
awk '/^>/ { n++ } n <= 20' "$HERE/../prefilter/scope60.fa" > q.fa
expect_status 0 "$QUELMO" createdb q.fa q
expect_status 0 "$QUELMO" createdb "$HERE/../prefilter/scope60.fa" t
expect_status 0 "$QUELMO" search q t fwd tmp_f -e 1000 --threads 2
expect_status 0 "$QUELMO" swapresults q t fwd swapped -e 1000000 --threads 2
expect_status 0 "$QUELMO" search t q rev tmp_r -e 1000 --threads 2
# "entry target bits evalue" of both
for db in swapped rev; do
  python3 "$DBTOOL" dump "$db" | awk -F'\t' '/^== / { key = substr($0, 4); next } { print key "\t" $1 "\t" $2 "\t" $4 }' |
    LC_ALL=C sort > "$db.pairs"
done
awk -F'\t' '{ print $1 ":" $2 "\t" $3 "\t" $4 }' swapped.pairs | LC_ALL=C sort -k1,1 > swapped.keyed
awk -F'\t' '{ print $1 ":" $2 "\t" $3 "\t" $4 }' rev.pairs | LC_ALL=C sort -k1,1 > rev.keyed
LC_ALL=C join -t "$(printf '\t')" swapped.keyed rev.keyed > both
awk -F'\t' '$2 == $4 { n++; r = $3 / $5; if (r < 0.5 || r > 2) { bad++; print "  " $0 } }
     END { print n + 0 " pairs compared" > "/dev/stderr"; if (n < 20) { print "only " n + 0 " pairs compared"; bad++ } exit bad > 0 }' both ||
  fail "swapped e-values differ from the reverse search's"
finish
