# prefilter refusals: invalid k-mer size, mixed sequence types and split
# plans that cannot work.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/fixtures.bash"

make_db "$PROTEINS" prot
printf '>n1\nACGTACGTTGCAACGTAGCTAGCTAGCATCGATCGA\n>n2\nTTGACGATCGATCGATGCATGCTAGCTAGCAT\n' > nucl.fa
make_db nucl.fa nucl 1

expect_status 1 "$QUELMO" prefilter prot prot res -k 8
expect_contains "$T/err" "The k-mer size 8 is not valid."
# A fixed --k-score skips the threshold rule, not the size check: k-mers
# whose index space passes 32 bits are refused before a table is built.
while read -r cmd; do
    rm -rf res res.* idxtmp
    expect_status 1 "$QUELMO" $cmd
    expect_contains "$T/err" "is not valid."
done <<'EOF_K'
prefilter prot prot res -k 100 --k-score seq:0,prof:0
prefilter prot prot res -k 8 --k-score seq:100,prof:100
prefilter prot prot res -k 9 --alph-size 13 --k-score seq:100,prof:100
prefilter nucl nucl res -k 16
indexdb prot prot -k 100 --k-score seq:0,prof:0
createindex prot idxtmp -k 100
EOF_K

expect_status 1 "$QUELMO" prefilter nucl prot res
expect_contains "$T/err" "The prefilter can not search nucleotides against amino acids."
expect_status 1 "$QUELMO" prefilter prot nucl res
expect_contains "$T/err" "The prefilter can not search amino acids against nucleotides."
printf '>a\nMKVLAAGIVGLLLAAPAFAAQ\n>b\nMSTNPKPQRKTKRNTNRRPQDV\n' > two.fa
make_db two.fa two
expect_status 1 "$QUELMO" prefilter prot two res --split 5 --split-mode 0
expect_contains "$T/err" "split was set to 5 but the db to split has only 2 sequences."
expect_status 1 "$QUELMO" prefilter prot prot res --split-mode 1 --split-memory-limit 100M
expect_contains "$T/err" "--split-mode was set to query-split (1) but memory limit requires target-split."
expect_status 1 "$QUELMO" prefilter prot prot res --split-memory-limit 10M
expect_contains "$T/err" "Cannot fit databases into "
finish
