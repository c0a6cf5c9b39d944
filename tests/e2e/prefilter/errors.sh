# prefilter refusals: invalid k-mer size and mixed sequence types.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/fixtures.bash"

make_db "$PROTEINS" prot
printf '>n1\nACGTACGTTGCAACGTAGCTAGCTAGCATCGATCGA\n>n2\nTTGACGATCGATCGATGCATGCTAGCTAGCAT\n' > nucl.fa
make_db nucl.fa nucl 1

expect_status 1 "$QUELMO" prefilter prot prot res -k 8
expect_contains "$T/err" "The k-mer size 8 is not valid."

expect_status 1 "$QUELMO" prefilter nucl prot res
expect_contains "$T/err" "The prefilter can not search nucleotides against amino acids."
expect_status 1 "$QUELMO" prefilter prot nucl res
expect_contains "$T/err" "The prefilter can not search amino acids against nucleotides."
finish
