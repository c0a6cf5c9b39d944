#!/bin/bash
# db2tar writes the entries in key order as members named by the lookup;
# system tar reads the result; tar2db brings it back.
. "$QUELMO_E2E_LIB"

make_db() { # name: keys 3 7 9, lookup in another line order
    printf 'gamma-data\0alpha\0be\0' > "$1"
    printf '9\t0\t11\n3\t11\t6\n7\t17\t3\n' > "$1.index"
    printf '\014\0\0\0' > "$1.dbtype"
    printf '7\tB\t0\n3\tA\t0\n9\tC\t0\n' > "$1.lookup"
}
make_db db
expect_status 0 "$QUELMO" db2tar db out.tar
[ "$(tar tf out.tar | tr '\n' ' ')" = "A B C " ] || fail "member order: $(tar tf out.tar | tr '\n' ' ')"
mkdir x && tar xf out.tar -C x
[ "$(cat x/C)" = "gamma-data" ] && [ "$(cat x/A)" = alpha ] && [ "$(cat x/B)" = be ] || fail "member contents"
# 3 headers, 3 data blocks, 1024 trailer bytes; the last 1024 bytes are NUL.
[ "$(stat -c %s out.tar)" -eq $((6 * 512 + 1024)) ] || fail "archive size $(stat -c %s out.tar)"
[ "$(tail -c 1024 out.tar | tr -d '\0' | wc -c)" -eq 0 ] || fail "trailer not NUL"

for name in out.tar.gz out.tgz; do
    expect_status 0 "$QUELMO" db2tar db "$name"
    gzip -t "$name" || fail "$name is not gzip"
    [ "$(tar tzf "$name" | tr '\n' ' ')" = "A B C " ] || fail "$name members"
done
expect_status 0 "$QUELMO" db2tar db OUT.TGZ
cmp -s OUT.TGZ out.tar || fail "OUT.TGZ should be a plain archive"

# Round trip through tar2db.
expect_status 0 "$QUELMO" tar2db out.tar back --threads 1
printf 'alpha\0be\0gamma-data\0' > want
expect_same back want

# Compressed entries come out decompressed.
expect_status 0 "$QUELMO" compress db cdb --threads 1
cp db.lookup cdb.lookup
expect_status 0 "$QUELMO" db2tar cdb c.tar
cmp -s c.tar out.tar || fail "compressed database gave other members"

# Empty database: exactly the two NUL records.
: > e; : > e.index; printf '\014\0\0\0' > e.dbtype; : > e.lookup
expect_status 0 "$QUELMO" db2tar e e.tar
head -c 1024 /dev/zero > want_e
expect_same e.tar want_e

# A long accession travels in a GNU long-name record.
long=$(printf 'L%.0s' $(seq 1 150))
printf '3\t%s\t0\n7\tB\t0\n9\tC\t0\n' "$long" > db.lookup
expect_status 0 "$QUELMO" db2tar db long.tar
[ "$(tar tf long.tar | head -1)" = "$long" ] || fail "long member name"

# Names that would leave the extraction folder are refused; no archive is left.
for bad in '../escape' '/etc/abs' 'a/../../b'; do
    printf '3\t%s\t0\n7\tB\t0\n9\tC\t0\n' "$bad" > db.lookup
    expect_status 1 "$QUELMO" db2tar db bad.tar
    expect_contains err "cannot be used as a tar member name"
    [ -e bad.tar ] && fail "archive left after refusing $bad"
done

rm db.lookup
expect_status 1 "$QUELMO" db2tar db nolookup.tar
[ -e nolookup.tar ] && fail "archive created without a lookup"
finish
