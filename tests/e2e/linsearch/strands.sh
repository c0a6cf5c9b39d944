# Planted reads on both strands of genomes longer than one 10 kb piece, with
# insertions and deletions: easy-linsearch and linsearch with convertalis put
# every read at its place, on its strand, and write the coordinates, the
# strand convention and the gaps that easy-search writes for the same pair (a
# minus-strand read runs backwards on the query, the genome forwards).
# The same table at one thread and many. A long copy with a short one on the
# other strand gets both lines, as in easy-search. --search-type 4 (translated
# nucleotide alignment, offered by the help) runs, through easy-linsearch and
# through linsearch on an index of reading frames, and counts its runs in
# whole codons.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"

python3 "$HERE/strands.py" make || fail "strands.py make"
cols=query,target,qstart,qend,tstart,tend,cigar,fident,ppos,evalue,bits

expect_status 0 "$QUELMO" easy-search reads.fa genomes.fa search.m8 tmps --search-type 3 -k 11 \
    --format-output "$cols"
python3 "$HERE/strands.py" place search.m8 || fail "easy-search misplaces planted reads"

expect_status 0 "$QUELMO" easy-linsearch reads.fa genomes.fa lin.m8 tmpl --search-type 3 --format-output "$cols"
python3 "$HERE/strands.py" place lin.m8 || fail "easy-linsearch misplaces planted reads"
python3 "$HERE/strands.py" same search.m8 lin.m8 || fail "easy-linsearch and easy-search differ"
expect_status 0 "$QUELMO" easy-linsearch reads.fa genomes.fa lin1.m8 tmpl --search-type 3 --format-output "$cols" \
    --threads 1
expect_same lin.m8 lin1.m8
# A long copy and a short one of another part on the other strand (a query of
# one piece and one of two): easy-linsearch writes both, as easy-search does.
expect_status 0 "$QUELMO" easy-search copies.fa genomes.fa copies_search.m8 tmpcs --search-type 3 -k 11 \
    --format-output "$cols"
expect_status 0 "$QUELMO" easy-linsearch copies.fa genomes.fa copies_lin.m8 tmpcl --search-type 3 --format-output "$cols"
[ "$(wc -l < copies_search.m8)" -eq 6 ] || fail "easy-search misses copies: $(cat copies_search.m8)"
expect_same copies_search.m8 copies_lin.m8

expect_status 0 "$QUELMO" createdb reads.fa r -v 1
expect_status 0 "$QUELMO" createdb genomes.fa g -v 1
expect_status 0 "$QUELMO" createlinindex g tmpi --search-type 3
expect_status 0 "$QUELMO" linsearch r g res tmpr --search-type 3 -a
expect_status 0 "$QUELMO" convertalis r g res res.m8 --format-output "$cols" --search-type 3
python3 "$HERE/strands.py" place res.m8 || fail "linsearch misplaces planted reads"
python3 "$HERE/strands.py" same search.m8 res.m8 || fail "linsearch and easy-search differ"

expect_status 0 "$QUELMO" easy-linsearch reads.fa genomes.fa tn.m8 tmpt --search-type 4 --format-output "$cols"
python3 "$HERE/strands.py" codons tn.m8 || fail "easy-linsearch --search-type 4 misses planted reads"
expect_status 0 "$QUELMO" createdb genomes.fa g4 -v 1
expect_status 0 "$QUELMO" createlinindex g4 tmpi4 --search-type 4
expect_status 0 "$QUELMO" linsearch r g4 res4 tmpr4 --search-type 4 -a
expect_status 0 "$QUELMO" convertalis r g4 res4 res4.m8 --format-output "$cols" --search-type 4
python3 "$HERE/strands.py" codons res4.m8 || fail "linsearch --search-type 4 misses planted reads"
finish
