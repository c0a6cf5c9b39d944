#!/bin/bash
# createtaxdb downloads the key-to-taxon mapping from a (loopback) server when
# no mapping file is given: a whole archive gives the mapping; a cut one is
# refused instead of leaving a partial mapping that a rerun takes as done.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
if ! command -v python3 > /dev/null || ! { command -v curl || command -v wget; } > /dev/null; then
    fail "python3 and curl or wget are needed"
    finish
fi

printf '>P1 one\nMKV\n>P2 two\nMKI\n' > db.fa
mkdir dumpdir www
for f in names nodes merged; do ln -s "$QUELMO_FIXTURES/taxonomy/$f.dmp" "dumpdir/$f.dmp"; done
: > dumpdir/delnodes.dmp
# Enough lines that the first half of the archive still unpacks to some.
{
    printf 'P1\tNCBI_TaxID\t21\nP1\tGene_Name\tx\nP2\tNCBI_TaxID\t22\n'
    seq 1 20000 | awk '{ print "Q" $1 "\tNCBI_TaxID\t" ($1 % 50 + 1) }'
} | gzip -c > whole.gz
head -c "$(($(wc -c < whole.gz) / 2))" whole.gz > www/idmapping.dat.gz
serve_dir www
export QUELMO_IDMAPPING_URL="http://127.0.0.1:$port/idmapping.dat.gz"

expect_status 0 "$QUELMO" createdb db.fa cut -v 1
expect_status 1 "$QUELMO" createtaxdb cut tmp1 --ncbi-tax-dump dumpdir
expect_contains out "Could not download $QUELMO_IDMAPPING_URL"
[ ! -e cut_mapping ] && [ ! -e tmp1/mapping_download.complete ] || fail "a cut mapping download was used"

cp whole.gz www/idmapping.dat.gz
expect_status 0 "$QUELMO" createdb db.fa dl -v 1
expect_status 0 "$QUELMO" createtaxdb dl tmp2 --ncbi-tax-dump dumpdir
printf '0\t21\n1\t22\n' > want
expect_same dl_mapping want
stop_server
finish
