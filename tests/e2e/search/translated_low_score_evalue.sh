# A short query ORF at a low score: with rbh's settings (--search-type 4 -a
# --comp-bias-corr 0 --min-length 10) a 10-codon ORF of gene13 makes a
# 12-bit hit on gene24. Its e-value must be that of a weak hit, not 0: an
# e-value of 0 ranked it above gene13's own 340-bit pair and cost easy-rbh
# that pair. Every gene's best hit is its own copy and easy-rbh pairs all 40.
. "$QUELMO_E2E_LIB"
F="$QUELMO_FIXTURES/translated"
cols=query,target,evalue,bits
rbh_opts="--search-type 4 -a --comp-bias-corr 0 --min-length 10"
gene() { cut -d_ -f1; }

expect_status 0 "$QUELMO" createdb "$F/genes.fa" q -v 1
expect_status 0 "$QUELMO" createdb "$F/genes_mixed.fa" t -v 1
# shellcheck disable=SC2086
expect_status 0 "$QUELMO" search q t res tmp $rbh_opts -e 1000 --threads 2
expect_status 0 "$QUELMO" convertalis q t res res.m8 --format-output "$cols"
awk -F'\t' '$3 == 0 { print }' res.m8 > zero
[ -s zero ] && fail "hits with e-value 0: $(head -3 zero | tr '\t\n' ' ;')"
weak=$(awk -F'\t' '$1 ~ /^gene13_/ && $2 ~ /^gene24_/ && $4 == 12 { print $3; exit }' res.m8)
[ -n "$weak" ] || fail "no 12-bit hit of gene13 on gene24"
awk -v e="${weak:-0}" 'BEGIN { exit !(e > 0.1) }' || fail "the 12-bit hit has e-value $weak"
# the first line of every query is its own gene, at 1 and 4 threads
for threads in 1 4; do
    rm -rf res"$threads"* tmp
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" search q t res"$threads" tmp $rbh_opts --threads "$threads"
    expect_status 0 "$QUELMO" convertalis q t res"$threads" best"$threads".m8 --format-output "$cols"
    awk -F'\t' '!seen[$1]++ { split($1, a, "_"); split($2, b, "_"); if (a[1] != b[1]) print }' best"$threads".m8 > wrong
    [ -s wrong ] && fail "best hits of another gene at $threads threads: $(head -3 wrong | tr '\t\n' ' ;')"
    [ "$(cut -f1 best"$threads".m8 | sort -u | wc -l)" -eq 40 ] || fail "not 40 queries with hits at $threads threads"
done
expect_same best1.m8 best4.m8

expect_status 0 "$QUELMO" easy-rbh "$F/genes.fa" "$F/genes_mixed.fa" rbh.m8 tmpr --search-type 4 --format-output "$cols"
[ "$(wc -l < rbh.m8)" -eq 40 ] || fail "easy-rbh wrote $(wc -l < rbh.m8) pairs, not 40"
cut -f1 rbh.m8 | gene | sort > want
cut -f2 rbh.m8 | gene | sort > got
expect_same want got
[ "$(sort -u want | wc -l)" -eq 40 ] || fail "easy-rbh pairs do not cover the 40 genes"
finish
