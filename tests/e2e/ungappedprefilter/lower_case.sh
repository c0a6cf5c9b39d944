# The exhaustive filters read lower-case letters of a plain target database as
# residues, as the k-mer prefilter and the padded database's defaults do: SCOPe
# domains in lower case (as SCOPe ships them) give the same hits as in upper
# case, through ungappedprefilter, gappedprefilter and the search workflow's
# --prefilter-mode 1 and 2. --mask-lower-case 1 scores them as X.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"

awk '/^>/ { n++ } n <= 20' "$PROTEINS" > q.fa
awk '/^>/ { n++ } n > 20' "$PROTEINS" > t.fa
for case in upper lower; do
  if [ $case = upper ]; then f=toupper; else f=tolower; fi
  awk "/^>/ { print; next } { print $f(\$0) }" t.fa > t_$case.fa
  make_db t_$case.fa t_$case
done
grep -v '^>' t_lower.fa | grep -q '[A-Z]' && fail "fixture: lower-case targets hold upper case"
make_db q.fa q

# module, options: the lower-case target gives the upper-case target's entries
while read -r module opts; do
  for case in upper lower; do
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" $module q t_$case ${module}_$case --threads 2 $opts
    dump_result ${module}_$case > ${module}_$case.txt
  done
  [ "$(grep -vc '^== ' ${module}_upper.txt)" -gt 20 ] || fail "fixture: $module finds too little"
  expect_same ${module}_upper.txt ${module}_lower.txt
done <<'ROWS'
ungappedprefilter
gappedprefilter
ungappedprefilter --prefilter-mode 1
ROWS

# --mask-lower-case 1: every lower-case residue is X, nothing reaches the score
for module in ungappedprefilter gappedprefilter; do
  expect_status 0 "$QUELMO" $module q t_lower ${module}_masked --mask-lower-case 1 --threads 2
  [ "$(dump_result ${module}_masked | grep -vc '^== ')" -eq 0 ] || fail "$module --mask-lower-case 1 kept hits"
done

# the search workflow on the exhaustive filters: same table either case
for mode in 1 2; do
  for case in upper lower; do
    expect_status 0 "$QUELMO" easy-search q.fa t_$case.fa res_${mode}_$case.m8 tmp_${mode}_$case \
      --prefilter-mode $mode --threads 2
  done
  [ -s res_${mode}_upper.m8 ] || fail "fixture: --prefilter-mode $mode finds nothing"
  expect_same res_${mode}_upper.m8 res_${mode}_lower.m8
done
finish
