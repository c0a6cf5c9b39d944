#!/bin/bash
# Inputs of the wrong type for the asked --search-type are refused before any
# step (search, map, linsearch, rbh and their easy forms), at -v 1, naming the
# input (query or target, with its path) and what it holds: proteins with
# --search-type 3 ran as a protein search, nucleotide reads against proteins
# failed at the ORF step or at their -k. A target index built for the other
# nucleotide search is named too. The combinations that search what is asked
# still run.
. "$QUELMO_E2E_LIB"
F="$QUELMO_FIXTURES"

awk '/^>/ { n++ } n <= 8' "$F/import/globins45.fa" > p.fa
cp "$F/alignment/nucl_small.fa" n.fa
expect_status 0 "$QUELMO" createdb p.fa pdb -v 1
expect_status 0 "$QUELMO" createdb n.fa ndb -v 1
expect_status 0 "$QUELMO" createdb n.fa framesdb -v 1
expect_status 0 "$QUELMO" createdb n.fa kmersdb -v 1
expect_status 0 "$QUELMO" createindex framesdb tmpi --search-type 2 -v 1
expect_status 0 "$QUELMO" createindex kmersdb tmpi --search-type 3 -k 11 -v 1
expect_status 0 "$QUELMO" createlinindex pdb tmpi -v 1
expect_status 0 "$QUELMO" createlinindex framesdb tmpi --search-type 2 -v 1
expect_status 0 "$QUELMO" convertmsa "$F/import/globins4.sto" msa -v 1
expect_status 0 "$QUELMO" msa2profile msa prof --match-mode 1 -v 1

ST3="--search-type 3 (nucleotide) compares nucleotide sequences with nucleotide sequences, but"
ST1="--search-type 1 (amino acid) compares amino acid sequences and profiles, but"
ST2="--search-type 2 (translated) translates the nucleotide sequences of the query or the target, but"
ST4="--search-type 4 (translated nucleotide alignment) translates the nucleotide sequences of the query or the target, but"
AUTO=". Without --search-type the types of the inputs choose the search"
# command line (result xres, run directory tmpx) | the error after the asked search
while IFS='|' read -r args message; do
    args=${args% }; message=${message# }
    rm -rf tmpx xres*
    # shellcheck disable=SC2086
    if [ "${args%% *}" = stdin ]; then
        expect_status 1 sh -c "\"\$QUELMO\" easy-search $args < n.fa"
    else
        expect_status 1 "$QUELMO" $args
    fi
    expect_contains err "$message"
    [ "$(grep -c . err)" -eq 1 ] || fail "'$args' printed more than its reason: $(head -3 err)"
    [ -z "$(ls -A tmpx 2> /dev/null)" ] || fail "'$args' ran a step: $(ls -A tmpx)"
    ls xres* > /dev/null 2>&1 && fail "'$args' wrote a result"
done <<EOF_ROWS
easy-search p.fa p.fa xres tmpx --search-type 3 -v 1 | $ST3 the query p.fa holds amino acid sequences and the target p.fa holds amino acid sequences$AUTO
easy-search n.fa p.fa xres tmpx --search-type 3 -v 1 | $ST3 the target p.fa holds amino acid sequences$AUTO
easy-search n.fa p.fa xres tmpx --search-type 3 -k 12 -v 1 | $ST3 the target p.fa holds amino acid sequences$AUTO
easy-search n.fa pdb xres tmpx --search-type 3 -k 12 -v 1 | $ST3 the target pdb holds amino acid sequences$AUTO
easy-search n.fa n.fa p.fa xres tmpx --search-type 3 -v 1 | $ST3 the target p.fa holds amino acid sequences$AUTO
easy-search p.fa n.fa n.fa xres tmpx --search-type 3 -v 1 | $ST3 the query p.fa, n.fa holds amino acid sequences$AUTO
easy-search p.fa prof xres tmpx --search-type 3 -v 1 | $ST3 the query p.fa holds amino acid sequences and the target prof holds profiles$AUTO
easy-search n.fa p.fa xres tmpx --search-type 1 -v 1 | $ST1 the query n.fa holds nucleotide sequences$AUTO
easy-search p.fa n.fa xres tmpx --search-type 1 -v 1 | $ST1 the target n.fa holds nucleotide sequences$AUTO
easy-search p.fa p.fa xres tmpx --search-type 2 -v 1 | $ST2 the query p.fa holds amino acid sequences and the target p.fa holds amino acid sequences$AUTO
easy-search p.fa prof xres tmpx --search-type 4 -v 1 | $ST4 the query p.fa holds amino acid sequences and the target prof holds profiles$AUTO
stdin p.fa xres tmpx --search-type 3 -v 1 | $ST3 the target p.fa holds amino acid sequences$AUTO
easy-search n.fa framesdb xres tmpx --search-type 3 -v 1 | $ST3 the index framesdb.idx of the target framesdb holds translated reading frames (built with --search-type 2 or 4): remove it (rmdb framesdb.idx) and run createindex with --search-type 3, or search without it (set QUELMO_IGNORE_INDEX=1)
easy-linsearch p.fa p.fa xres tmpx --search-type 3 -v 1 | $ST3 the query p.fa holds amino acid sequences and the target p.fa holds amino acid sequences$AUTO
easy-linsearch n.fa pdb xres tmpx --search-type 3 -v 1 | $ST3 the target pdb holds amino acid sequences$AUTO
easy-linsearch n.fa framesdb xres tmpx --search-type 3 -v 1 | $ST3 the index framesdb.linidx of the target framesdb holds translated reading frames (built with --search-type 2 or 4): remove it (rmdb framesdb.linidx) and run createlinindex with --search-type 3
search pdb pdb xres tmpx --search-type 3 -v 1 | $ST3 the query pdb holds amino acid sequences and the target pdb holds amino acid sequences$AUTO
search ndb pdb xres tmpx --search-type 3 -k 12 -v 1 | $ST3 the target pdb holds amino acid sequences$AUTO
search pdb ndb xres tmpx --search-type 1 -v 1 | $ST1 the target ndb holds nucleotide sequences$AUTO
search pdb pdb xres tmpx --search-type 4 -v 1 | $ST4 the query pdb holds amino acid sequences and the target pdb holds amino acid sequences$AUTO
search ndb framesdb xres tmpx --search-type 3 -v 1 | $ST3 the index framesdb.idx of the target framesdb holds translated reading frames (built with --search-type 2 or 4): remove it (rmdb framesdb.idx) and run createindex with --search-type 3, or search without it (set QUELMO_IGNORE_INDEX=1)
search ndb kmersdb xres tmpx --search-type 2 -v 1 | $ST2 the index kmersdb.idx of the target kmersdb holds nucleotide k-mers (built with --search-type 3): remove it (rmdb kmersdb.idx) and run createindex with --search-type 2, or search without it (set QUELMO_IGNORE_INDEX=1)
search ndb kmersdb.idx xres tmpx --search-type 2 -v 1 | $ST2 the target index kmersdb.idx holds nucleotide k-mers (built with --search-type 3): remove it (rmdb kmersdb.idx) and run createindex with --search-type 2
easy-rbh n.fa p.fa xres tmpx --search-type 3 -v 1 | $ST3 the target p.fa holds amino acid sequences$AUTO
rbh ndb pdb xres tmpx --search-type 3 -v 1 | $ST3 the target pdb holds amino acid sequences$AUTO
map pdb pdb xres tmpx --search-type 3 -v 1 | $ST3 the query pdb holds amino acid sequences and the target pdb holds amino acid sequences$AUTO
linsearch ndb pdb xres tmpx --search-type 3 -v 1 | $ST3 the target pdb holds amino acid sequences$AUTO
linsearch pdb pdb xres tmpx --search-type 2 -v 1 | $ST2 the query pdb holds amino acid sequences and the target pdb holds amino acid sequences$AUTO
linsearch ndb framesdb xres tmpx --search-type 3 -v 1 | $ST3 the index framesdb.linidx of the target framesdb holds translated reading frames (built with --search-type 2 or 4): remove it (rmdb framesdb.linidx) and run createlinindex with --search-type 3
EOF_ROWS

# What searches the asked way still runs.
while read -r args; do
    rm -rf tmpx xres*
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" $args -v 1
done <<EOF_ROWS
easy-search n.fa p.fa xres tmpx --search-type 2
easy-search p.fa n.fa xres tmpx --search-type 4
easy-search n.fa prof xres tmpx --search-type 2
easy-search p.fa prof xres tmpx --search-type 1
easy-search p.fa p.fa xres tmpx --search-type 1
easy-search n.fa n.fa xres tmpx --search-type 3 -k 9
easy-search n.fa framesdb xres tmpx --search-type 2
search ndb kmersdb xres tmpx --search-type 3 -k 11
easy-linsearch n.fa framesdb xres tmpx --search-type 2
EOF_ROWS
QUELMO_IGNORE_INDEX=1 expect_status 0 "$QUELMO" search ndb kmersdb xres2 tmpx --search-type 2 -v 1
finish
