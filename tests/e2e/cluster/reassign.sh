# Cascaded clustering with --cluster-reassign: the cascade joins members
# through chains of neighbours, and the reassignment moves every member that
# fails the criteria against its final representative to one it matches (or
# makes it a cluster of its own). Checked by aligning every member against
# its representative with the same criteria. Short k-mers (-k 5) keep the
# prefilter tables small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/cluster/reassign.fa" db -v 1
n=$(wc -l < db.index)

# members CLU: the "representative TAB member" lines; accepted CLU: the
# members whose alignment to their representative meets --min-seq-id 0.9.
members() {
    "$QUELMO" createtsv db db "$1" "$1.tsv" -v 1 || fail "createtsv of $1 failed"
    wc -l < "$1.tsv"
}
accepted() {
    rm -rf "$1_chk"*
    "$QUELMO" align db db "$1" "$1_chk" --min-seq-id 0.9 --alignment-mode 3 -v 1 || fail "align of $1 failed"
    "$QUELMO" createtsv db db "$1_chk" "$1_chk.tsv" -v 1 || fail "createtsv of $1_chk failed"
    wc -l < "$1_chk.tsv"
}

expect_status 0 "$QUELMO" cluster db plain tmp --min-seq-id 0.9 -k 5
[ "$(members plain)" -eq "$n" ] || fail "the cascade did not place every sequence once"
[ "$(accepted plain)" -lt "$n" ] || fail "fixture: the cascade left no member under a representative it misses"

expect_status 0 "$QUELMO" cluster db moved tmpm --min-seq-id 0.9 -k 5 --cluster-reassign 1 --remove-tmp-files 1
[ "$(members moved)" -eq "$n" ] || fail "the reassignment lost or doubled members: $(members moved) lines for $n sequences"
[ "$(cut -f2 moved.tsv | sort -u | wc -l)" -eq "$n" ] || fail "a sequence is in more than one cluster"
[ "$(accepted moved)" -eq "$n" ] || fail "members still under a representative they do not match"
[ "$(wc -l < moved.index)" -gt "$(wc -l < plain.index)" ] || fail "no member left its cluster"
left=$(find tmpm -name '*.dbtype' | head -3)
[ -z "$left" ] || fail "intermediate databases left with --remove-tmp-files 1: $left"

# Every member accepted: the merged clustering is the result as it is, and
# no reassignment database is made.
SEQ=MKVLAAGIVALLLAAGCSSHHHHHHKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYMKVLAAGIVALLLA
OTHER=PPGGWWYYRRKKDDEECCHHNNQQSSTTPPGGWWYYRRKKDDEECCHHNNQQSSTTPPGGWWYYRRKK
printf '>a\n%s\n>b\n%s\n>c\n%s\n' "$SEQ" "$SEQ" "$OTHER" > p.fa
expect_status 0 "$QUELMO" createdb p.fa pdb -v 1
expect_status 0 "$QUELMO" cluster pdb two tmp2 -k 5 --cluster-reassign 1
"$QUELMO" createtsv pdb pdb two two.tsv -v 1 || fail "createtsv of two failed"
check_two_clusters two.tsv
run=$(run_dir tmp2)
[ -f "$run/clu_not_accepted_swap.dbtype" ] || fail "the reassignment did not run"
[ -e "$run/clu_accepted.dbtype" ] && fail "reassignment databases made although every member was accepted"
# ... and it is written with the run's compression and verbosity, as the
# clustering without reassignment is
for reassign in 0 1; do
  expect_status 0 "$QUELMO" cluster pdb quiet$reassign tmpq$reassign -k 5 --cluster-reassign $reassign \
    --compressed 1 -v 0 --threads 1
  [ -s out ] && fail "--cluster-reassign $reassign -v 0 printed: $(head -c 200 out)"
  [ "$(od -An -tx1 -j3 -N1 quiet$reassign.dbtype | tr -d ' ')" = 80 ] ||
    fail "--cluster-reassign $reassign --compressed 1 wrote an uncompressed result"
done
finish
