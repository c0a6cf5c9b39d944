#!/bin/bash
# createtaxdb with inputs that change or are no taxonomy data: a rerun with
# another mapping file, mapping mode or dump directory rebuilds what they give
# (and says how many sequences it mapped); a .lookup, mapping or names.dmp
# that is junk, or a names.dmp that links to a file that is no dump, is
# refused and writes nothing; readers refuse a junk _mapping.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
FIX="$QUELMO_FIXTURES/taxonomy"

printf '>P1 a\nMKV\n>P2 b\nMKI\n>P3 c\nMKL\n' > db.fa
expect_status 0 "$QUELMO" createdb db.fa db
mkdir dump
for f in names nodes merged; do cp "$FIX/$f.dmp" dump/; done
: > dump/delnodes.dmp

# run: mapping file, --tax-mapping-mode, expected _mapping, message
printf 'P1\t21\n' > map1; printf 'P1\t21\nP2\t22\n' > map2; printf 'db.fa\t32\n' > map3
# Windows line ends (CR LF) give the same mapping as line feeds alone
printf 'P1\t21\r\nP2\t22\r\n' > map2crlf; printf 'db.fa\t32\r\n' > map3crlf
while IFS='|' read -r map mode mapping message; do
  expect_status 0 "$QUELMO" createtaxdb db tmp --ncbi-tax-dump dump --tax-mapping-file "$map" --tax-mapping-mode "$mode" < /dev/null
  printf "$mapping" > want
  expect_same db_mapping want
  expect_contains out "$message"
done <<'ROWS'
map1|0|0\t21\n|Mapped 1 of 3 sequences of db to a taxon
map2|0|0\t21\n1\t22\n|Replacing db_mapping, which was made from other inputs
map2|0|0\t21\n1\t22\n|Mapped 2 of 3 sequences of db to a taxon
map2crlf|0|0\t21\n1\t22\n|Mapped 2 of 3 sequences of db to a taxon
map3|1|0\t32\n1\t32\n2\t32\n|Mapped 3 of 3 sequences of db to a taxon
map3crlf|1|0\t32\n1\t32\n2\t32\n|Mapped 3 of 3 sequences of db to a taxon
ROWS
# the same inputs again leave the mapping as it is
touch -d '2000-01-01' db_mapping
expect_status 0 "$QUELMO" createtaxdb db tmp --ncbi-tax-dump dump --tax-mapping-file map3 --tax-mapping-mode 1
grep -q "Replacing" out && fail "an unchanged mapping was replaced"
[ "$(date -d @"$(stat -c %Y db_mapping)" +%Y)" = 2000 ] || fail "an unchanged mapping was rewritten"

# another dump directory on a rerun: the binary taxonomy follows it
cp db_taxonomy taxonomy.before
mkdir dump2
cp dump/* dump2/
printf '1\t|\tother root\t|\t\t|\tscientific name\t|\n' >> dump2/names.dmp
expect_status 0 "$QUELMO" createtaxdb db tmp --ncbi-tax-dump dump2 --tax-mapping-file map2
cmp -s db_taxonomy taxonomy.before && fail "the taxonomy of another dump directory was not rebuilt"
grep -aq "other root" db_taxonomy || fail "db_taxonomy does not hold the new dump's names"

# refusals: nothing is written, with the reason
printf 'root:x:0:0:root:/root:/bin/bash\n' > passwd
: > empty
printf 'P1\tnine\n' > badtaxon
printf 'Q7\t21\n' > nomatch
mkdir linked; for f in nodes merged delnodes; do cp dump/$f.dmp linked/; done; ln -s "$PWD/passwd" linked/names.dmp
mkdir emptynames; cp dump/* emptynames/; : > emptynames/names.dmp
while IFS='|' read -r name lookup dir map dbmode message; do
  rm -rf new new.* new_* tmpr
  expect_status 0 "$QUELMO" createdb db.fa new -v 1 < /dev/null
  [ -n "$lookup" ] && cp "$lookup" new.lookup
  expect_status 1 "$QUELMO" createtaxdb new tmpr --ncbi-tax-dump "$dir" --tax-mapping-file "$map" --tax-db-mode "$dbmode" < /dev/null
  grep -qF -- "$message" out err || fail "$name: no '$message' in: $(cat out err | tail -5)"
  [ -e new_mapping ] && fail "$name: a mapping was written"
  [ -e new_mapping.tmp ] && fail "$name: a partial mapping was left"
  [ -e new_names.dmp ] && fail "$name: the names file was copied"
done <<'ROWS'
junk lookup|passwd|dump|map1|1|Line 1 of new.lookup is not a lookup line
empty mapping||dump|empty|1|No sequence of new could be mapped to a taxon with empty
non-numeric taxon||dump|badtaxon|1|Line 1 of badtaxon: the taxon of P1 is not a number
no accession matches||dump|nomatch|1|No sequence of new could be mapped to a taxon with nomatch
names.dmp links to a file that is no dump||linked|map1|0|names.dmp line 1: expected a taxon id and a name
names.dmp links to a file that is no dump||linked|map1|1|createbintaxonomy failed
empty names.dmp||emptynames|map1|0|names.dmp line 0: no scientific name
ROWS

# createbintaxonomy itself
for names in empty passwd; do
  expect_status 1 "$QUELMO" createbintaxonomy $names dump/nodes.dmp dump/merged.dmp t_$names
  [ -e t_$names ] && fail "createbintaxonomy wrote a taxonomy from names file $names"
done

# a junk _mapping is refused by its readers, not read as "nothing classified"
printf '0\t1\n0\t0\n' | result_db res 5
cp passwd db_mapping
expect_status 1 "$QUELMO" lca db res taxa
expect_contains err "db_mapping line 1 is not a key followed by a taxon id"
expect_status 1 "$QUELMO" easy-taxonomy db.fa db et tmpe
expect_contains err "db_mapping line 1 is not a key followed by a taxon id"
# ...while one with Windows line ends and a blank line reads as with line feeds
printf '0\t21\n1\t22\n' > db_mapping
expect_status 0 "$QUELMO" lca db res taxa_lf
printf '0\t21\r\n\r\n1\t22\r\n' > db_mapping
expect_status 0 "$QUELMO" lca db res taxa_crlf
entries taxa_lf > lf.txt; entries taxa_crlf > crlf.txt
expect_same lf.txt crlf.txt
printf '0\t20\tgenus\tG20\n' > want_lca # the hits' taxa 21 and 22 meet in genus 20
expect_same lf.txt want_lca
finish
