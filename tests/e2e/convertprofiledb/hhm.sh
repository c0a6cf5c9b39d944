#!/bin/bash
# convertprofiledb: HHM texts (ffindex pair or database) to a profile
# database of 25-byte position records plus headers, keyed by index line.
. "$QUELMO_E2E_LIB"

F=$QUELMO_FIXTURES/import
cp "$F/profiles.ffdata" "$F/profiles.ffindex" .
# One thread: the byte layout checked below depends on the writing order.
expect_status 0 "$QUELMO" convertprofiledb profiles prof --threads 1
[ "$(od -An -tu4 prof.dbtype | tr -d ' ')" = 2 ] || fail "profile type"
[ "$(od -An -tu4 prof_h.dbtype | tr -d ' ')" = 12 ] || fail "header type"
# zeta (first index line, 3 match states) is key 0, alpha (none) key 1.
printf '0\t0\t76\n1\t76\t1\n' > want.index
expect_same prof.index want.index
printf 'prof1 three states\n\0prof2 no states\n\0' > want_h
expect_same prof_h want_h
# Per record: bytes 20-24 = residue code, consensus code, Neff byte, 0, 0
# (blosum62 codes: M 10, K 8, V 17; Neff 1.0 -> 1, 2.0 -> 65, 10.0 -> 214).
for rec in "0 10 10 1" "1 8 8 65" "2 17 17 214"; do
    set -- $rec
    got=$(od -An -tu1 -j $(($1 * 25 + 20)) -N 5 prof | tr -s ' ' | sed 's/^ //')
    [ "$got" = "$2 $3 $4 0 0" ] || fail "record $1 tail is '$got'"
done
# Record 0: only M has probability 1: its score is high, all others -128.
scores=$(od -An -td1 -N 20 prof | tr -s ' ' '\n' | grep -v '^$' | tr '\n' ' ')
[ "$(echo "$scores" | tr ' ' '\n' | grep -c '^-128$')" -eq 19 ] || fail "record 0 scores: $scores"

# The same texts as a database of this system (no .ffdata beside it).
cp profiles.ffdata asdb; cp profiles.ffindex asdb.index
expect_status 0 "$QUELMO" convertprofiledb asdb prof2 --threads 1
expect_same prof2 prof
expect_same prof2.index prof.index

# An emission score that is too large (p >= 2) and a text without NAME.
sed 's/^M 1    \*/M 1    -1000/' profiles.ffdata > bad.ffdata
# the edit changed the first entry's length: rebuild the index
python3 - <<'PY'
data = open('bad.ffdata', 'rb').read()
parts = data.split(b'\0')[:-1]
off = 0
with open('bad.ffindex', 'w') as idx:
    for name, p in zip(['zeta', 'alpha'], parts):
        idx.write('%s\t%d\t%d\n' % (name, off, len(p) + 1))
        off += len(p) + 1
PY
expect_status 1 "$QUELMO" convertprofiledb bad badout --threads 1
expect_contains err "PSSM score of 0 is too large at id: 0.hhm, pos: 0"
printf 'HHsearch 1.5\n>Consensus\n\0' > noname.ffdata
printf 'x\t0\t25\n' > noname.ffindex
expect_status 1 "$QUELMO" convertprofiledb noname nonameout --threads 1
expect_contains err "is not a valid HHM profile: no NAME line"
finish
