# Exact copies of 3, 5 and 12 kb beside a repeat element or a piece of the
# same target that lies further on, on both strands: easy-linsearch writes
# each copy whole, as easy-search does, at 1 and 4 threads and with the
# k-mer search cut into hash ranges. The ungapped step takes out of the
# gapped step only the pair and strand it accepted: a query accepted there
# on one target and strand keeps its lines on another target and on the
# other strand.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"

python3 "$HERE/copies.py" make || fail "copies.py make"
cols=query,target,qstart,qend,tstart,tend,fident,alnlen,mismatch,gapopen,evalue,bits,cigar

# -k 12: at the nucleotide default of 15 the prefilter's k-mer table alone
# takes about 8 GB, too much beside the rest of the suite.
expect_status 0 "$QUELMO" easy-search queries.fa targets.fa search.m8 tmps --search-type 3 -k 12 --format-output "$cols"
python3 "$HERE/copies.py" check search.m8 || fail "easy-search misses copies"
expect_status 0 "$QUELMO" easy-linsearch queries.fa targets.fa lin.m8 tmpl --search-type 3 --format-output "$cols" \
    --threads 4
python3 "$HERE/copies.py" check lin.m8 || fail "easy-linsearch misses copies"
python3 "$HERE/copies.py" same search.m8 lin.m8 || fail "easy-linsearch and easy-search write copies apart"
expect_status 0 "$QUELMO" easy-linsearch queries.fa targets.fa lin1.m8 tmpl --search-type 3 --format-output "$cols" \
    --threads 1
expect_same lin.m8 lin1.m8
expect_status 0 "$QUELMO" easy-linsearch queries.fa targets.fa lins.m8 tmpl --search-type 3 --format-output "$cols" \
    --split-memory-limit 20K -v 3
expect_contains out "Process file into 8 parts"
expect_same lin.m8 lins.m8

# The ungapped step did take the copy part of "mixed" (that pair and strand
# leave the k-mer hits), and its other target and strand were aligned.
expect_status 0 "$QUELMO" createdb queries.fa q -v 1
expect_status 0 "$QUELMO" createdb targets.fa t -v 1
expect_status 0 "$QUELMO" createlinindex t tmpi --search-type 3 -v 1
expect_status 0 "$QUELMO" linsearch q t res tmpr --search-type 3 --remove-tmp-files 0 -a -v 1
expect_status 0 "$QUELMO" createtsv t.linidx q tmpr/latest/pref pref.tsv -v 1
expect_status 0 "$QUELMO" createtsv t.linidx q tmpr/latest/pref_filter filter.tsv -v 1
grep -P '\tmixed\t' pref.tsv | sort > mixed_pref
grep -P '\tmixed\t' filter.tsv | sort > mixed_filter
left=$(comm -23 mixed_pref mixed_filter)
[ "$(comm -13 mixed_pref mixed_filter | wc -l)" -eq 0 ] || fail "the filter wrote lines of its own"
[ "$(printf '%s\n' "$left" | awk -F'\t' '$3 > 0' | wc -l)" -eq 1 ] && [ "$(wc -l < mixed_filter)" -ge 2 ] \
    || fail "the ungapped step should take out the forward pair of mixed alone: $(cat mixed_pref) | $(cat mixed_filter)"
awk -F'\t' '$3 < 0' mixed_filter | grep -q . || fail "the ungapped step took out mixed's other strand"
expect_status 0 "$QUELMO" convertalis q t res res.m8 --search-type 3 --format-output "$cols" -v 1
python3 "$HERE/copies.py" check res.m8 || fail "linsearch misses copies"
python3 "$HERE/copies.py" same lin.m8 res.m8 || fail "linsearch and easy-linsearch write copies apart"
finish
