#!/bin/bash
# createtaxdb attaches a taxonomy offline from a dump directory and a mapping
# file, skips finished steps on a rerun, and downloads the dump from a
# (loopback) server only when its md5 checksum matches.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
DUMP=/usr/share/EMBOSS/data/TAXONOMY
[ -f "$DUMP/nodes.dmp" ] || { fail "emboss-data is not installed"; finish; }

printf '>P1 human protein\nMKV\n>P2 mouse protein\nMKI\n>P3 unknown\nMKL\n' > db.fa
expect_status 0 "$QUELMO" createdb db.fa db
printf 'P1\t9606\nP2\t10090\nP9\t562\n' > map.tsv
expect_status 0 "$QUELMO" createtaxdb db tmp --ncbi-tax-dump "$DUMP" --tax-mapping-file map.tsv
[ -s db_taxonomy ] || fail "no binary taxonomy"
printf '0\t9606\n1\t10090\n' > want
expect_same db_mapping want
[ "$(stat -c %a tmp)" = 700 ] || fail "temporary directory is not private: $(stat -c %a tmp)"
printf '0\t1\n0\t0\n' | result_db res 5
expect_status 0 "$QUELMO" lca db res taxa
entries taxa | grep -qP '^0\t314146\tsuperorder\tEuarchontoglires$' || fail "lca on the new taxonomy: $(entries taxa)"
# A rerun finds both companions and leaves them alone.
touch -d '2000-01-01' db_taxonomy db_mapping
expect_status 0 "$QUELMO" createtaxdb db tmp --ncbi-tax-dump "$DUMP" --tax-mapping-file map.tsv
[ "$(stat -c %Y db_taxonomy)" = "$(stat -c %Y db_mapping)" ] && [ "$(date -d @"$(stat -c %Y db_mapping)" +%Y)" = 2000 ] ||
    fail "a finished step ran again"

# Flat dump copies (--tax-db-mode 0) and the mapping through .source (mode 1).
mkdir dumpdir
for f in names nodes merged; do ln -s "$QUELMO_FIXTURES/taxonomy/$f.dmp" "dumpdir/$f.dmp"; done
: > dumpdir/delnodes.dmp
expect_status 0 "$QUELMO" createdb db.fa flat
printf 'db.fa\t21\n' > bysource.tsv
expect_status 0 "$QUELMO" createtaxdb flat tmp2 --ncbi-tax-dump dumpdir --tax-mapping-file bysource.tsv --tax-db-mode 0 \
    --tax-mapping-mode 1
for f in names nodes merged delnodes; do [ -f "flat_$f.dmp" ] || fail "flat_$f.dmp not copied"; done
[ "$(cut -f2 flat_mapping | sort -u)" = 21 ] || fail "mapping by source: $(cat flat_mapping)"

# Download from a loopback server: the archive must match NCBI-style md5.
if command -v python3 > /dev/null && { command -v curl || command -v wget; } > /dev/null; then
    mkdir www
    (cd dumpdir && tar -czhf ../www/taxdump.tar.gz names.dmp nodes.dmp merged.dmp delnodes.dmp)
    (cd www && md5sum taxdump.tar.gz > taxdump.tar.gz.md5)
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    timeout 120 python3 -m http.server --bind 127.0.0.1 --directory www "$port" > server.log 2>&1 &
    server=$!
    for _ in $(seq 1 100); do python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break; sleep 0.1; done
    expect_status 0 "$QUELMO" createdb db.fa dl
    export QUELMO_TAXDUMP_URL="http://127.0.0.1:$port/taxdump.tar.gz"
    expect_status 0 "$QUELMO" createtaxdb dl tmp3 --tax-mapping-file map.tsv
    [ -s dl_taxonomy ] && [ -f tmp3/ncbi_download.complete ] || fail "downloaded dump not used: $(cat out)"
    printf '0000\n' > www/taxdump.tar.gz.md5
    expect_status 0 "$QUELMO" createdb db.fa dl2
    expect_status 1 "$QUELMO" createtaxdb dl2 tmp4 --tax-mapping-file map.tsv
    expect_contains out "taxdump.tar.gz does not match its md5 checksum"
    [ ! -e dl2_taxonomy ] && [ ! -e tmp4/ncbi_download.complete ] || fail "a damaged download was used"
    unset QUELMO_TAXDUMP_URL
    kill "$server" 2> /dev/null
    wait "$server" 2> /dev/null
fi
finish
