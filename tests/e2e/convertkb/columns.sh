#!/bin/bash
# convertkb: UniProtKB entries split into one database per selected column,
# keyed by running number (with a lookup) or by a mapping database.
. "$QUELMO_E2E_LIB"

F=$QUELMO_FIXTURES/import
entry() { # db key -> entry text without NUL
    read -r off len < <(awk -v k="$2" '$1 == k {print $2, $3}' "$1.index")
    [ -n "$off" ] && dd if="$1" bs=1 skip="$off" count=$((len - 1)) 2>/dev/null
}

# Two files, four entries: keys run on across files, all 17 columns by default.
gzip -c "$F/uniprot_tiny.dat" > tiny.dat.gz
expect_status 0 "$QUELMO" convertkb "$F/uniprot_excerpt.dat" tiny.dat.gz kb
printf '0\tP15455\n1\tP79748\n2\tP17644\n3\tS00001\n' > want.lookup
expect_same kb.lookup want.lookup
for c in ID AC DT DE GN OS OG OC OX OH REF CC DR PE KW FT SEQ; do
    [ -f "kb_$c" ] && [ -f "kb_$c.index" ] || fail "column database kb_$c missing"
    [ "$(od -An -tu4 "kb_$c.dbtype" | tr -d ' ')" = 12 ] || fail "kb_$c type"
done
entry kb_SEQ 3 > got
printf 'ACDEFGHIKLMNPQRSTVWY%.0s' 1 2 3 4 5 > want
expect_same got want
entry kb_AC 2 > got; printf 'P17644;Q0KI18;Q9VC73;' > want
expect_same got want
expect_contains out "Extracting data from tiny.dat.gz"

# Column selection by names and numbers, each once.
expect_status 0 "$QUELMO" convertkb "$F/uniprot_tiny.dat" sel --kb-columns AC,1,SEQ,16
ls sel_* | grep -v '\.index$\|\.dbtype$' > got; printf 'sel_AC\nsel_SEQ\n' > want
expect_same got want
# A list with any item that is neither a column number nor a column name
# (unknown or lower-case names, beside valid items too), an empty item, a
# number with a leading zero, one that selects no column, or a number out of
# range, is refused, and the older output kb stays
# as it is.
# One case per line: the list | message.
state() { for f in kb.* kb_*; do printf '%s ' "$f"; md5sum < "$f"; done; }
state > before
while IFS="|" read -r list message; do
  expect_status 1 "$QUELMO" convertkb "$F/uniprot_tiny.dat" kb --kb-columns "$list"
  expect_contains err "$message"
  state | cmp -s - before || fail "--kb-columns '$list' changed the older output"
done <<'CASES'
abc|Invalid selected column: abc! It is neither a column number below 17 nor a column name
1,abc|Invalid selected column: abc!
AC,ac|Invalid selected column: ac!
-1|Invalid selected column: -1!
|Invalid selected column: (empty list)!
,|Invalid selected column: ,! Item 1 of the comma-separated list is empty
1,,2|Invalid selected column: 1,,2! Item 2 of the comma-separated list is empty
1,2,|Invalid selected column: 1,2,! Item 3 of the comma-separated list is empty
,AC|Invalid selected column: ,AC! Item 1 of the comma-separated list is empty
01|Invalid selected column: 01! A column number is written without leading zeros
1,002|Invalid selected column: 002! A column number is written without leading zeros
ac,XYZ|Invalid selected column: ac!
17|Invalid selected column: 17!
99999999999999999999|Invalid selected column: 99999999999999999999!
CASES
# A run writing fewer columns over an older output: the older columns it
# does not write go with the set, none of another version stays.
expect_status 0 "$QUELMO" convertkb "$F/uniprot_tiny.dat" kb --kb-columns 0
ls kb kb.* kb_* 2>/dev/null > got; printf 'kb.lookup\nkb_ID\nkb_ID.dbtype\nkb_ID.index\n' > want
expect_same got want
expect_status 1 "$QUELMO" view kb_AC
printf '0\tS00001\n' > want.lookup; expect_same kb.lookup want.lookup

# A mapping database gives the keys; entries it lacks are skipped with a warning.
printf '>P79748 x\nMK\n>S00001 y\nAC\n' > map.fa
expect_status 0 "$QUELMO" createdb map.fa mapdb --shuffle 0
expect_status 0 "$QUELMO" convertkb "$F/uniprot_excerpt.dat" "$F/uniprot_tiny.dat" mapped \
    --mapping-file mapdb --kb-columns AC,ID
cut -f1 mapped_AC.index > keys; printf '0\n1\n' > want.keys
expect_same keys want.keys
entry mapped_ID 1 > got; printf 'FASTA' > want
expect_same got want
[ "$(grep -c 'Could not find accession P15455 in lookup' out)" -eq 2 ] || fail "one warning per column"
[ -e mapped.lookup ] && fail "lookup written although a mapping was given"

# A mapping file that was asked for but is missing is an error, not a silent
# switch to running numbers.
expect_status 1 "$QUELMO" convertkb "$F/uniprot_tiny.dat" nomap --mapping-file does_not_exist
expect_contains err "does_not_exist"
[ -e nomap.lookup ] || [ -e nomap_AC ] && fail "output written for a missing mapping"

# Blank lines warn; an AC line without ';' ends the run.
{ cat "$F/uniprot_tiny.dat"; echo; } > blank.dat
expect_status 0 "$QUELMO" convertkb blank.dat blank
expect_contains out "Invalid entry"
sed 's/^AC   S00001;/AC   S00001/' "$F/uniprot_tiny.dat" > noacc.dat
expect_status 1 "$QUELMO" convertkb noacc.dat noacc
expect_contains err "Could not extract primary accession!"
# A file cut inside its last entry (no "//" line) says that the entry was
# left out, also when a complete file follows it; the other entries stay.
sed '$d' "$F/uniprot_tiny.dat" > cut.dat
expect_status 0 "$QUELMO" convertkb "$F/uniprot_excerpt.dat" cut.dat cutkb
expect_contains out 'The last entry of cut.dat has no "//" line and was left out: the file may be cut.'
printf '0\tP15455\n1\tP79748\n2\tP17644\n' > want.lookup
expect_same cutkb.lookup want.lookup
expect_status 0 "$QUELMO" convertkb cut.dat "$F/uniprot_excerpt.dat" cutkb2
expect_contains out 'The last entry of cut.dat has no "//" line and was left out: the file may be cut.'
printf '0\tP15455\n1\tP79748\n2\tP17644\n' > want.lookup
expect_same cutkb2.lookup want.lookup
expect_status 0 "$QUELMO" convertkb "$F/uniprot_excerpt.dat" "$F/uniprot_tiny.dat" whole
grep -q "left out" out && fail "a whole file was reported as cut"

expect_status 1 "$QUELMO" convertkb missing.dat nothing
expect_contains err "missing.dat"
mkdir adir
expect_status 1 "$QUELMO" convertkb adir nothing
expect_contains err "Input adir is a directory; a file is expected here"
[ -z "$(find . -maxdepth 1 -name 'nothing*')" ] || fail "convertkb of a directory wrote $(find . -maxdepth 1 -name 'nothing*')"
finish
