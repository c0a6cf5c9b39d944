#!/bin/bash
# tar2db: keys follow archive order over all archives, excluded regular files
# use a key, other member types use none; names, sources and compression.
. "$QUELMO_E2E_LIB"

mkdir -p a/sub b
printf 'one\n' > a/f1; printf 'two\n' > a/sub/f2.txt; printf 'three\n' > a/f3
printf 'four\n' > b/f4; printf 'five\n' > b/f5; printf 'six\n' > b/f6
tar cf first.tar a/f1 a/sub/f2.txt a/f3
tar czf second.tgz b/f4 b/f5 b/f6
expect_status 0 "$QUELMO" tar2db first.tar second.tgz out --threads 3
printf '0\tfirst.tar\n1\tsecond.tgz\n' > want.source
expect_same out.source want.source
sort -n out.lookup > got.lookup
printf '0\tf1\t0\n1\tf2.txt\t0\n2\tf3\t0\n3\tf4\t1\n4\tf5\t1\n5\tf6\t1\n' > want.lookup
expect_same got.lookup want.lookup
[ -e out.lookup.index ] && fail "lookup index left behind"
[ "$(od -An -tu4 out.dbtype | tr -d ' ')" = 12 ] || fail "default output type"
expect_status 0 "$QUELMO" unpackdb out unpacked --unpack-name-mode 0
for pair in 0:a/f1 1:a/sub/f2.txt 2:a/f3 3:b/f4 5:b/f6; do
    expect_same "unpacked/${pair%%:*}" "${pair#*:}"
done

# Exclusion keeps the key of the excluded member unused; patterns see the path.
expect_status 0 "$QUELMO" tar2db first.tar ex --tar-exclude 'sub/'
cut -f1 ex.index > keys; printf '0\n2\n' > want.keys
expect_same keys want.keys
expect_status 0 "$QUELMO" tar2db first.tar in --tar-include '^a/f[0-9]$'
cut -f1 in.index > keys
expect_same keys want.keys

# Directories and links use no key.
ln -s f1 a/link
tar cf mixed.tar a/f1 a/sub a/link a/f3
expect_status 0 "$QUELMO" tar2db mixed.tar mixed --threads 1
printf '0\tf1\t0\n1\tf2.txt\t0\n2\tf3\t0\n' > want.lookup
expect_same mixed.lookup want.lookup

# Compressed members are stored decompressed; a GNU long name is used whole.
head -c 300000 /dev/zero | tr '\0' 'x' > big.txt
gzip -c big.txt > big.txt.gz
head -c 5242880 /dev/zero | tr '\0' 'y' > huge.txt
bzip2 -c huge.txt > huge.txt.bz2
long=$(printf 'n%.0s' $(seq 1 120)).txt
cp a/f1 "$long"; gzip -k "$long"
tar --format=gnu -cf comp.tar big.txt.gz huge.txt.bz2 "$long.gz"
expect_status 0 "$QUELMO" tar2db comp.tar comp --threads 2
expect_status 0 "$QUELMO" unpackdb comp cu --unpack-name-mode 0
expect_same cu/0 big.txt
expect_same cu/1 huge.txt
expect_same cu/2 a/f1
grep -q "$long.gz" comp.lookup || fail "long member name not in the lookup"

# A pax archive: its extended headers are members of an unknown type.
tar --format=pax -cf pax.tar a/f1 "$long"
expect_status 0 "$QUELMO" tar2db pax.tar pax --threads 1
[ "$(wc -l < pax.index)" -eq 2 ] || fail "pax headers became entries"
[ "$(cut -f1 pax.index | tr '\n' ' ')" = "0 1 " ] || fail "pax headers used keys"

# data.tar.GZ is not a gzip name: read as a plain archive.
cp first.tar data.tar.GZ
expect_status 0 "$QUELMO" tar2db data.tar.GZ upper
[ "$(wc -l < upper.index)" -eq 3 ] || fail "plain archive with upper-case suffix"

expect_status 0 "$QUELMO" tar2db first.tar typed --output-dbtype 0 --compressed 1
[ "$(od -An -tu4 typed.dbtype | tr -d ' ')" = $((0x80000000)) ] || fail "type and compression bit"
finish
