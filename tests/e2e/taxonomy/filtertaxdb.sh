#!/bin/bash
# filtertaxdb keeps taxonomy result lines by taxon expression; malformed
# expressions are errors naming the token. filtertaxseqdb keeps sequences by
# their own taxon, copying stored bytes or only writing an index.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
make_taxdb tdb
printf '%s\n' "1	21	species	S21" "1	0	no rank	unclassified" "1	32	species	S32" "1	40	species	x" "1	555	species	gone" \
    "2	0	no rank	unclassified" | result_db taxres 8

kept() { entries "$1" | tr '\n' ' ' | sed 's/ $//'; }
# expression ; taxa kept in entry 1 (entry 2 stays, emptied unless it passes)
rows=(
  "0;1	0	no rank	unclassified 2	0	no rank	unclassified"
  "2;1	21	species	S21 2	"
  "2,3;1	21	species	S21 32	species	S32 40	species	x 2	"
  "2||31;1	21	species	S21 32	species	S32 2	"
  "30&&!31;1	40	species	x 2	"
  "!2&&!0;1	32	species	S32 40	species	x 555	species	gone 2	"
)
for row in "${rows[@]}"; do
    IFS=';' read -r expr expected <<< "$row"
    expect_status 0 "$QUELMO" filtertaxdb tdb taxres f --taxon-list "$expr"
    got=$(entries f | tr '\n' ' ' | sed 's/ $//' | sed 's/\t$//')
    [ "$got" = "$(printf "%s" "$expected" | sed "s/\t$//")" ] || fail "--taxon-list $expr kept '$got', want '$expected'"
    "$QUELMO" rmdb f > /dev/null 2>&1 || rm -f f f.* 
done
# token ; message
bad=("2,abc;unexpected token 'abc'" "2 & 3;unexpected token '&'" "2,;does not parse" ";the text is empty" "(),!;no taxon id"
     "99999999999;too large")
for row in "${bad[@]}"; do
    IFS=';' read -r expr msg <<< "$row"
    expect_status 1 "$QUELMO" filtertaxdb tdb taxres bad --taxon-list "$expr"
    expect_contains err "$msg"
    [ ! -e bad.index ] || fail "--taxon-list '$expr' wrote output"
done

# filtertaxseqdb: taxa under 20 are keys 0, 1 and 3 (3 is merged into 21).
expect_status 0 "$QUELMO" filtertaxseqdb tdb sub --taxon-list 20
expect_contains out "1 entries have no taxon"
[ "$(awk '{print $1}' sub.index | tr '\n' ' ')" = "0 1 3 " ] || fail "filtertaxseqdb keys: $(cat sub.index)"
for k in 0 1 3; do
    [ "$(entries sub | awk -v k=$k '$1 == k')" = "$(entries tdb | awk -v k=$k '$1 == k')" ] || fail "entry $k differs"
done
cmp -s sub.dbtype tdb.dbtype || fail "type file not copied"
[ -L sub_h ] && [ -L sub_mapping ] || fail "companions not linked"
expect_status 0 "$QUELMO" filtertaxseqdb tdb idx --taxon-list 20 --subdb-mode 1
[ -L idx ] || fail "--subdb-mode 1 did not link the data"
[ "$(awk '{print $1, $2, $3}' idx.index)" = "$(awk '$1 == 0 || $1 == 1 || $1 == 3 {print $1, $2, $3}' tdb.index)" ] ||
    fail "--subdb-mode 1 index differs from the input's lines"
# Again over its own links (a rerun): they are replaced.
expect_status 0 "$QUELMO" filtertaxseqdb tdb idx --taxon-list 21 --subdb-mode 1
[ -L idx ] && [ "$(awk '{print $1}' idx.index | tr '\n' ' ')" = "0 3 " ] || fail "--subdb-mode 1 rerun: $(cat idx.index)"
# Compressed input: entries are copied as stored and the flag is kept.
expect_status 0 "$QUELMO" compress tdb ctdb
for f in nodes names merged; do cp "tdb_$f.dmp" "ctdb_$f.dmp"; done
cp tdb_mapping ctdb_mapping
expect_status 0 "$QUELMO" filtertaxseqdb ctdb csub --taxon-list 20
cmp -s csub.dbtype ctdb.dbtype || fail "compressed type not kept"
expect_status 0 "$QUELMO" decompress csub plain
[ "$(entries plain)" = "$(entries sub)" ] || fail "compressed copy does not decompress to the kept entries"
finish
