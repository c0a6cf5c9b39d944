# The planted rearrangement and inversions of easy-search/rearranged.py with
# easy-linsearch: the lines megablast writes, every line checked against its
# letters (locally maximal: no prefix or suffix of score 0 or less; no fall
# deeper than the z-drop), at 1 and 4 threads. The ungapped step accepts the
# inversions' forward diagonal end to end; its gapless line is cut where it
# falls and each flank is written.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"

python3 "$HERE/../easy-search/rearranged.py" make || fail "rearranged.py make"
cols=query,target,qstart,qend,tstart,tend,alnlen,mismatch,gapopen,pident,raw,qaln,taln
for threads in 1 4; do
    expect_status 0 "$QUELMO" easy-linsearch query.fa target.fa t$threads.m8 tmp --search-type 3 --threads $threads \
        --format-output "$cols"
    python3 "$HERE/../easy-search/rearranged.py" check t$threads.m8 > check.txt || fail "--threads $threads: $(cat check.txt)"
done
expect_same t1.m8 t4.m8
finish
