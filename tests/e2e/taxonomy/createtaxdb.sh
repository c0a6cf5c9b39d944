#!/bin/bash
# createtaxdb attaches a taxonomy offline from a dump directory and a mapping
# file, skips finished steps on a rerun, keeps the older companions whole on
# a full disk, and downloads the dump from a (loopback) server only when its
# md5 checksum matches.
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
# A companion left marked by a stopped replacement: every reader of the
# taxonomy, and every command that would pass it on, refuses the database.
printf '0\t9606\tx\tx\n' | result_db taxres 8
for mark in db_taxonomy db_mapping; do
    : > "$mark.unfinished.replacing"
    while read -r reader; do
        # shellcheck disable=SC2086
        expect_status 1 "$QUELMO" $reader
        expect_contains err "Database $mark is only partly replaced"
    done <<'READERS'
lca db res refused
filtertaxseqdb db refused --taxon-list 9606
taxonomyreport db taxres refused
addtaxonomy db res refused
cpdb db refused
mvdb db refused
READERS
    [ -z "$(find . -maxdepth 1 -name 'refused*')" ] || fail "a refused reader wrote $(find . -maxdepth 1 -name 'refused*')"
    rm "$mark.unfinished.replacing"
done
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

# Dump copies (--tax-db-mode 0) on a full disk (no file over the limit): the
# copy of the newer dump stops at names.dmp, cut inside a line, or, with
# names.dmp whole, at nodes.dmp. Either way the older companions stay as they
# were and a reader takes them (not a cut copy), nothing is left beside them,
# and a run with room puts the newer dump in place.
emboss_dumps dumpO dumpN || fail "emboss-data is not installed"
printf 'P1\t9606\n' > mapfull
names=$(($(stat -c %s dumpN/names.dmp) / 1024))
[ "$names" -ge 40 ] && [ "$(stat -c %s dumpN/nodes.dmp)" -gt $(((names + 1) * 1024)) ] ||
    fail "the newer dump no longer has names.dmp over 40 KiB and a larger nodes.dmp"
for row in "$((names - 1)) names.dmp" "$((names + 1)) nodes.dmp"; do
    read -r limit stops <<< "$row"
    rm -rf full full.* full_* tmpf
    expect_status 0 "$QUELMO" createdb db.fa full
    expect_status 0 "$QUELMO" createtaxdb full tmpf --ncbi-tax-dump dumpO --tax-mapping-file mapfull --tax-db-mode 0
    expect_status 0 "$QUELMO" taxonomyreport full taxres report.before
    md5sum full* > older.md5
    # The log goes through a pipe: the limit would cut it too.
    (trap '' XFSZ; ulimit -f "$limit" && exec "$QUELMO" createtaxdb full tmpf --ncbi-tax-dump dumpN \
        --tax-mapping-file map.tsv --tax-db-mode 0) 2>&1 | cat > limited.log
    rc=${PIPESTATUS[0]}
    [ "$rc" -eq 1 ] && grep -q "$stops.*File too large" limited.log ||
        fail "mode 0 with files limited to $limit KiB: exit $rc, $(grep -a 'rror' limited.log | tail -1)"
    md5sum full* | cmp -s - older.md5 || fail "mode 0 on a full disk ($limit KiB) changed older files"
    left=$(find . tmpf -maxdepth 1 \( -name '*.unfinished*' -o -name '*.lock' -o -name companions \))
    [ -z "$left" ] || fail "mode 0 on a full disk ($limit KiB) left $left"
    expect_status 0 "$QUELMO" taxonomyreport full taxres report.after
    expect_same report.after report.before
    expect_status 0 "$QUELMO" createtaxdb full tmpf --ncbi-tax-dump dumpN --tax-mapping-file map.tsv --tax-db-mode 0
    for f in names nodes merged delnodes; do cmp -s "full_$f.dmp" "dumpN/$f.dmp" || fail "full_$f.dmp is not the newer copy"; done
done

# The same on a small file system with 16 KiB free and the run folder on
# another one, as a disk fills up: the newer names.dmp does not fit (copied
# over the older one it would be cut), or one of the same size does, but the
# newer mapping does not (the new names.dmp would stand beside the older
# mapping). A tmpfs of its own needs a mount namespace: as root only.
small_disk() { # DUMP MAPPING
    mkdir small && mount -t tmpfs -o size=512k tmpfs small || { fail "could not mount a tmpfs on small"; return; }
    cp -a older/. small/
    avail=$(df -k --output=avail small | tail -1)
    dd if=/dev/zero of=small/fill bs=1k count=$((avail - 16)) 2> /dev/null
    (cd small && md5sum big*) > small.md5
    "$QUELMO" createtaxdb small/big tmps --ncbi-tax-dump "$1" --tax-mapping-file "$2" --tax-db-mode 0 > small.log 2>&1
    rc=$?
    [ "$rc" -eq 1 ] && grep -q 'No space left on device' small.log ||
        fail "mode 0 on a full disk with $1, $2: exit $rc, $(grep -a 'rror' small.log | tail -1)"
    (cd small && md5sum big*) | cmp -s - small.md5 || fail "mode 0 on a full disk with $1, $2 changed older files"
    left=$(find small tmps -maxdepth 1 \( -name '*.unfinished*' -o -name '*.lock' -o -name companions \))
    [ -z "$left" ] || fail "mode 0 on a full disk with $1, $2 left $left"
    expect_status 0 "$QUELMO" taxonomyreport small/big taxres small.report
    expect_same small.report older.report
    rm small/fill
    expect_status 0 "$QUELMO" createtaxdb small/big tmps --ncbi-tax-dump "$1" --tax-mapping-file "$2" --tax-db-mode 0
    cmp -s small/big_names.dmp "$1/names.dmp" || fail "a run with room did not copy $1/names.dmp"
    umount small
    rmdir small
}
if [ "$(id -u)" = 0 ] && unshare -m true 2> /dev/null; then
    awk 'BEGIN { for (i = 1; i <= 3000; i++) print ">s" i "\nMKV" }' > big.fa
    mkdir older
    expect_status 0 "$QUELMO" createdb big.fa older/big
    printf 's1\t9606\n' > mapone
    awk 'BEGIN { for (i = 1; i <= 3000; i++) print "s" i "\t9606" }' > mapall
    expect_status 0 "$QUELMO" createtaxdb older/big tmpo --ncbi-tax-dump dumpO --tax-mapping-file mapone --tax-db-mode 0
    expect_status 0 "$QUELMO" taxonomyreport older/big taxres older.report
    mkdir dumpS
    cp dumpO/* dumpS/
    sed 's/\thuman\t/\tHuman\t/' dumpO/names.dmp > dumpS/names.dmp
    cmp -s dumpO/names.dmp dumpS/names.dmp && fail "dumpS/names.dmp is the older one"
    for row in "dumpN mapone" "dumpS mapall"; do
        T="$T" unshare -m bash -uc "$(declare -f fail expect_status expect_same small_disk); FAILED=0; small_disk $row; exit \$FAILED" ||
            fail "the small disk row with $row failed"
    done
else
    echo "SKIP: no mount namespace of its own (root only), the small disk rows do not run"
fi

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
    # A taxonomy that a stopped run left marked is put in place again from
    # the downloaded dump, although it exists.
    : > dl_taxonomy.unfinished.replacing
    expect_status 0 "$QUELMO" createtaxdb dl tmp3 --tax-mapping-file map.tsv
    [ ! -e dl_taxonomy.unfinished.replacing ] && [ -s dl_taxonomy ] || fail "the marked taxonomy was not put in place again"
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
