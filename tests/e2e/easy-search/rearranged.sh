# Planted rearrangements (rearranged.py): a homology that moves by more than
# the band and back about a junction, and inversions of 1 and 2 kb between
# two flanks, on both strands. Each query gets the lines megablast writes,
# every line checked against its letters (no stretch of chance identity, no
# fall deeper than the z-drop, no prefix or suffix of score 0 or less): at 1
# and 4 threads, with the query cut into pieces (--max-seq-len 10000) and
# whole (65535); columns that need no backtrace give the same lines. -k 12:
# the default of 15 takes a k-mer table of about 8 GB.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"

python3 "$HERE/rearranged.py" make || fail "rearranged.py make"
cols=query,target,qstart,qend,tstart,tend,alnlen,mismatch,gapopen,pident,raw,qaln,taln
for len in 10000 65535; do
    for threads in 1 4; do
        expect_status 0 "$QUELMO" easy-search query.fa target.fa l$len.t$threads.m8 tmp --search-type 3 -k 12 \
            --max-seq-len $len --threads $threads --format-output "$cols"
        python3 "$HERE/rearranged.py" check l$len.t$threads.m8 > check.txt || fail "--max-seq-len $len, --threads $threads: $(cat check.txt)"
    done
    expect_same l$len.t1.m8 l$len.t4.m8
    expect_status 0 "$QUELMO" easy-search query.fa target.fa l$len.ends.m8 tmp --search-type 3 -k 12 --max-seq-len $len \
        --threads 4 --format-output query,target,qstart,qend,tstart,tend,evalue,bits
    python3 "$HERE/rearranged.py" ends l$len.ends.m8 > plain.txt
    python3 "$HERE/rearranged.py" ends l$len.t4.m8 > traced.txt
    expect_same plain.txt traced.txt
done
cut -f1-11 l10000.t4.m8 > cut.txt
cut -f1-11 l65535.t4.m8 > whole.txt
expect_same cut.txt whole.txt
finish
