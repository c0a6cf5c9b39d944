# Odd but legal records through the whole pipeline: an empty sequence, a single
# residue, all X, a stop character, lower case and an exact duplicate. Every
# step must succeed and write consistent databases with sane numbers: bit
# scores bounded by what the shorter sequence can reach, identical pairs at
# identity 1.000.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"

printf '%s\n' '>empty' '' '>one' 'M' '>allx' XXXXXXXXXXXXXXXXXXXX '>stop' 'MKVLAAGIVALLLAAGCSS*' \
    '>lower' 'mkvlaagivalllaagcss' '>plain' MKVLAAGIVALLLAAGCSSHHHHHHKLMNPQRSTVWY \
    '>copy' MKVLAAGIVALLLAAGCSSHHHHHHKLMNPQRSTVWY > odd.fa
expect_status 0 "$QUELMO" createdb odd.fa db --shuffle 0
check_db db 0
expect_status 0 "$QUELMO" prefilter db db pref
check_db pref 7
check_hits pref db db
expect_status 0 "$QUELMO" align db db pref aln -a
check_db aln 5
check_alns aln db db pref
dump aln > aln.txt
# plain and copy (keys 5 and 6) find each other over their whole length
grep -q -P '^6\t\d+\t1\.000\t[^\t]+\t0\t36\t37\t0\t36\t37\t37M$' <(sed -n '/^== 5$/,/^== 6$/p' aln.txt) || fail "plain does not find its copy"
grep -q -P '^5\t\d+\t1\.000\t[^\t]+\t0\t36\t37\t0\t36\t37\t37M$' <(sed -n '/^== 6$/,$p' aln.txt) || fail "copy does not find plain"
# lower case is the same protein as upper case: lower (4) finds stop (3) at 1.000
grep -q -P '^3\t\d+\t1\.000\t' <(sed -n '/^== 4$/,/^== 5$/p' aln.txt) || fail "lower-case record does not find its upper-case twin"

# BLOSUM62 scores at most 11 per column: about 4.3 bits; allow 5 per residue
# of the shorter sequence. A negative self score (all X) must not wrap.
awk -F'\t' '!/^== / { m = $7 < $10 ? $7 : $10; if ($2 > 5 * m + 10) print }' aln.txt > huge
[ -s huge ] && fail "bit scores beyond reach: $(head -3 huge)"
finish
