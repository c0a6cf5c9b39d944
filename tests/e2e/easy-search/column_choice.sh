# The alignments of a nucleotide search do not depend on the columns asked
# for, on -a, on the thread count or (for a pair no longer than a piece) on
# --max-seq-len, and every column agrees with the aligned strings:
# - contigs of 10-30 kb at 5% divergence with indels against a 300-kb
#   genome: the columns that need no backtrace give the lines of a table
#   with backtrace columns, from easy-search and from search with or without
#   -a and convertalis, and from easy-linsearch (the join of the pieces' hits
#   once took other, worse alignments without the paths);
# - reads of a 10-kb target whose second alignment (a chimera, both regions
#   in the first piece, on diagonals 75-95 apart) is written cut and uncut;
# - a query with 20 ambiguity letters: identities as the score takes the
#   letters, N never identical, not even to N;
# - --merge-query 0 writes the hits as found on the pieces, with the whole
#   sequences' lengths.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
python3 "$HERE/column_choice_fixture.py"
FEW=query,target,qstart,qend,tstart,tend,evalue,bits
ALL=query,target,fident,alnlen,mismatch,nident,gapopen,qstart,qend,tstart,tend,qlen,tlen,qaln,taln,evalue,bits
# the columns of FEW out of a table of ALL
few() { awk -F'\t' -v OFS='\t' '{ print $1, $2, $8, $9, $10, $11, $16, $17 }' "$1" | sort; }
check() { python3 "$HERE/column_check.py" "$1" "$2" "$3" > check.txt; [ -s check.txt ] && fail "$(head -5 check.txt)"; }
run() { # name query target options...
    name=$1 query=$2 target=$3; shift 3
    expect_status 0 "$QUELMO" easy-search "$query" "$target" "$name.m8" tmp --search-type 3 -k 12 "$@"
}

for threads in 1 4; do
    run all$threads contigs.fa genome.fa --threads $threads --format-output $ALL
    run few$threads contigs.fa genome.fa --threads $threads --format-output $FEW
done
check all1.m8 contigs.fa genome.fa
few all1.m8 > want
sort few1.m8 > got1
expect_same want got1
sort few4.m8 > got4
expect_same want got4
few all4.m8 > got4all
expect_same want got4all
grep -q '^ambig	' all1.m8 || fail "no line of the ambiguous query"
[ "$(awk -F'\t' '$1 == "ambig" { print $5 }' all1.m8)" = 18 ] || fail "ambig: not 18 mismatches"

# easy-linsearch joins its hits on the paths alike
for cols in ALL FEW; do
    eval "list=\$$cols"
    expect_status 0 "$QUELMO" easy-linsearch contigs.fa genome.fa lin$cols.m8 tmplin --search-type 3 --threads 4 \
        --format-output "$list"
done
check linALL.m8 contigs.fa genome.fa
few linALL.m8 > linwant
sort linFEW.m8 > lingot
expect_same linwant lingot

# search with and without -a, then convertalis
expect_status 0 "$QUELMO" createdb contigs.fa q
expect_status 0 "$QUELMO" createdb genome.fa g
expect_status 0 "$QUELMO" search q g plain tmp --search-type 3 -k 12 --threads 4
expect_status 0 "$QUELMO" search q g paths tmp --search-type 3 -k 12 --threads 4 -a
expect_status 0 "$QUELMO" convertalis q g plain plain.m8 --search-type 3 --format-output $FEW
expect_status 0 "$QUELMO" convertalis q g paths paths.m8 --search-type 3 --format-output $ALL
sort plain.m8 > got
expect_same want got
few paths.m8 > got
expect_same want got
# without -a the result holds no backtrace, with it every line does
tr -d '\000' < plain | awk -F'\t' 'NF != 14 { exit 1 }' || fail "search without -a kept backtraces"
tr -d '\000' < paths | awk -F'\t' 'NF != 15 { exit 1 }' || fail "search -a lost backtraces"

# reads: the same lines cut and uncut, with and without backtrace columns
for len in 10000 65535; do
    run reads$len reads.fa virus.fa --max-seq-len $len --format-output $ALL --threads 4
    run readsfew$len reads.fa virus.fa --max-seq-len $len --format-output $FEW --threads 4
    check reads$len.m8 reads.fa virus.fa
    few reads$len.m8 > r$len
    sort readsfew$len.m8 > rf$len
    expect_same r$len rf$len
done
expect_same r10000 r65535
# every chimera (reads r0, r3, ...) has its two alignments
for r in $(seq 0 3 57); do
    [ "$(awk -F'\t' -v r="r$r" '$1 == r' reads10000.m8 | wc -l)" -ge 2 ] || fail "r$r: not two alignments when cut"
done

# --merge-query 0: as found on the pieces, every line a valid alignment
run pieces contigs.fa genome.fa --merge-query 0 --format-output $ALL --threads 4
check pieces.m8 contigs.fa genome.fa
[ "$(wc -l < pieces.m8)" -gt "$(wc -l < all1.m8)" ] || fail "--merge-query 0 joined the hits of the pieces"
finish
