#!/bin/bash
# reverseseq: residues reversed without complement, an empty entry stays a
# lone newline, profile records reversed whole, twice gives the input back.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"

printf '>a\nACGT\n>b\nacgNT\n>c\n\n' > n.fa
expect_status 0 "$QUELMO" createdb n.fa n -v 1 --dbtype 2
expect_status 0 "$QUELMO" reverseseq n r
printf '== 0\nTGCA\n== 1\nTNgca\n== 2\n\n' > want
python3 "$DBTOOL" dump r > got
expect_same got want
[ "$(python3 "$DBTOOL" type r)" = 1 ] || fail "type not kept"
[ "$(readlink r_h)" = "$T/n_h" ] || fail "header database not linked"
expect_status 0 "$QUELMO" reverseseq r rr --threads 3
python3 "$DBTOOL" dump n > want_twice
python3 "$DBTOOL" dump rr > got_twice
expect_same got_twice want_twice

printf '>p\nMKV\n' > p.fa
expect_status 0 "$QUELMO" createdb p.fa p -v 1
expect_status 0 "$QUELMO" reverseseq p pr --compressed 1
expect_status 0 "$QUELMO" convert2fasta pr pr.fa
printf '>p\nVKM\n' > want_p
expect_same pr.fa want_p

# A profile of three positions: records move whole, bytes within unchanged.
python3 -c "
import sys
recs = [bytes(range(i * 25, i * 25 + 25)) for i in range(3)]
open('prof', 'wb').write(b''.join(recs) + b'\0')
open('prof.index', 'w').write('4\t0\t76\n')
open('prof.dbtype', 'wb').write(bytes([2, 0, 0, 0]))
open('prof_h', 'wb').write(b'p\n\0')
open('prof_h.index', 'w').write('4\t0\t3\n')
open('want_prof', 'wb').write(b''.join(reversed(recs)) + b'\0')
"
expect_status 0 "$QUELMO" reverseseq prof profr
expect_same profr want_prof
[ "$(cat profr.index)" = "$(printf '4\t0\t76')" ] || fail "profile index: $(cat profr.index)"
finish
