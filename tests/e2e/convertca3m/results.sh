#!/bin/bash
# convertca3m: each cA3M MSA becomes one alignment result entry under the key
# of its query, one line with backtrace per further member.
. "$QUELMO_E2E_LIB"

# A small ffindex triple: three member sequences and two MSAs, the second one
# listed first in the index and holding only its query.
python3 - <<'PY'
import struct
seqs = [("10", b"ACDEFGHIKL"), ("20", b"ACDEFGH"), ("30", b"CDEFGHIKL")]
data, index = b"", ""
for name, s in seqs:
    e = s + b"\n\0"
    index += "%s\t%d\t%d\n" % (name, len(data), len(e))
    data += e
open("p_sequence.ffdata", "wb").write(data)
open("p_sequence.ffindex", "w").write(index)
def rec(seq_id, start, pairs):
    b = struct.pack("<IHH", seq_id, start, len(pairs))
    for m, g in pairs:
        b += struct.pack("<Bb", m, g)
    return b
head = b"#cA3M\n>consensus\nACDEFGHIKL\n;"
m1 = head + rec(0, 1, [(10, 0)]) + rec(1, 1, [(7, 0)]) + rec(2, 1, [(0, -1), (4, 2), (3, 0)]) + b"\0"
m2 = head + rec(1, 1, [(7, 0)]) + b"\0"
open("p_ca3m.ffdata", "wb").write(m2 + m1)
open("p_ca3m.ffindex", "w").write("m2\t0\t%d\nm1\t%d\t%d\n" % (len(m2), len(m2), len(m1)))
PY
: > p_header.ffdata; : > p_header.ffindex
# The command line names the triple by a type file of type 10 (CA3M).
printf '\012\0\0\0' > p.dbtype
expect_status 0 "$QUELMO" convertca3m p res --threads 2
[ "$(od -An -tu4 res.dbtype | tr -d ' ')" = 5 ] || fail "alignment type"
cut -f1 res.index > keys; printf '10\n20\n' > want.keys
expect_same keys want.keys
# With two threads the data stays in res.0 and res.1; offsets run across them.
if [ -e res.0 ]; then cat res.0 res.1 > joined; else cp res joined; fi
read -r off len < <(awk '$1 == 10 {print $2, $3}' res.index)
dd if=joined bs=1 skip="$off" count=$((len - 1)) 2>/dev/null > m1.txt
# target, query start/end/length, target start/end/length, backtrace
awk -F'\t' '{print $1, $5, $6, $7, $8, $9, $10, $11}' m1.txt > got
printf '20 0 6 10 0 6 7 7M\n30 1 7 10 0 8 9 4M2D3M\n' > want
expect_same got want
read -r off len < <(awk '$1 == 20 {print $2, $3}' res.index)
[ "$len" -eq 1 ] || fail "an MSA with only its query should give an empty entry"

expect_status 0 "$QUELMO" convertca3m p cres --compressed 1 --threads 1
[ "$(od -An -tu4 cres.dbtype | tr -d ' ')" = $((0x80000005)) ] || fail "compressed type word"
finish
