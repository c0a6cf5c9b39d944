# makepaddedseqdb: length-sorted keys, residue codes padded to four bytes with
# code 20, +32 on masked positions, index length = residues + 2, headers and
# .lookup renumbered; checked byte by byte with an independent reader.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"

# Input written directly so that it can hold an empty and a lower-case sequence.
python3 - <<'PY'
seqs = {5: 'ACDEFGHI', 3: 'mkLV', 7: 'WYXA', 2: '', 9: 'ACDEFGHIKLMNP'}
with open('in', 'wb') as d, open('in.index', 'w') as i, open('in_h', 'wb') as h, open('in_h.index', 'w') as hi:
    for key in sorted(seqs):
        i.write('%d\t%d\t%d\n' % (key, d.tell(), len(seqs[key]) + 2))
        d.write(seqs[key].encode() + b'\n\0')
        head = ('prot%d some description\n' % key).encode() + b'\0'
        hi.write('%d\t%d\t%d\n' % (key, h.tell(), len(head)))
        h.write(head)
open('in.dbtype', 'wb').write(bytes([0, 0, 0, 0]))
open('in_h.dbtype', 'wb').write(bytes([12, 0, 0, 0]))
PY

# check_padded DB MASKMODE: MASKMODE "lower" marks lower-case letters, "x" marks X
# only, "none" marks nothing.
check_padded() {
    python3 - "$1" "$2" <<'PY' || fail "$1: layout differs ($2)"
import struct, sys
db, mode = sys.argv[1], sys.argv[2]
seqs = {5: 'ACDEFGHI', 3: 'mkLV', 7: 'WYXA', 2: '', 9: 'ACDEFGHIKLMNP'}
order = [2, 7, 3, 5, 9]   # ascending length, equal lengths by descending input key
alphabet = 'ACDEFGHIKLMNPQRSTVWYX'
assert struct.unpack('<I', open(db + '.dbtype', 'rb').read())[0] == 0x80000
assert struct.unpack('<I', open(db + '_h.dbtype', 'rb').read())[0] == 12
data = open(db, 'rb').read()
want, index = b'', []
for out, key in enumerate(order):
    s = seqs[key]
    index.append('%d\t%d\t%d' % (out, len(want), len(s) + 2))
    for c in s:
        marked = c.islower() if mode == 'lower' else c == 'X' if mode == 'x' else False
        want += bytes([alphabet.index(c.upper()) + (32 if marked else 0)])
    want += bytes([20]) * (-len(s) % 4)
assert data == want, (data, want)
assert open(db + '.index').read().split('\n')[:-1] == index, open(db + '.index').read()
heads = open(db + '_h', 'rb').read()
hindex = [l.split('\t') for l in open(db + '_h.index').read().split('\n')[:-1]]
assert [int(h[0]) for h in hindex] == list(range(len(order)))
for (out, off, length), key in zip(hindex, order):
    assert heads[int(off):int(off) + int(length)] == ('prot%d some description\n' % key).encode() + b'\0'
PY
}

# Without the masker lower case is residues, marked only with --mask-lower-case 1.
expect_status 0 "$QUELMO" makepaddedseqdb in pad0 --mask 0 --threads 3
check_padded pad0 none
expect_status 0 "$QUELMO" makepaddedseqdb in pad0l --mask 0 --mask-lower-case 1 --threads 3
check_padded pad0l lower
printf '0\tprot2\t2\n1\tprot7\t7\n2\tprot3\t3\n3\tprot5\t5\n4\tprot9\t9\n' > want.lookup
expect_same pad0.lookup want.lookup

# Default masking: X is always marked, lower case only with --mask-lower-case.
expect_status 0 "$QUELMO" makepaddedseqdb in pad1 --write-lookup 0 --threads 2
check_padded pad1 x
[ -e pad1.lookup ] && fail "--write-lookup 0 wrote a lookup file"
[ -s pad1_h ] || fail "header database missing"

# The ordinary reader sees upper-case letters again.
expect_status 0 "$QUELMO" convert2fasta pad0l pad0.fa
printf '>prot2 some description\n\n>prot7 some description\nWYXA\n>prot3 some description\nMKLV\n>prot5 some description\nACDEFGHI\n>prot9 some description\nACDEFGHIKLMNP\n' > want.fa
expect_same pad0.fa want.fa

# Real proteins over several threads: ascending lengths, back-to-back aligned
# entries, the same sequences as the input (this fixture is lower case).
make_db "$PROTEINS" real
expect_status 0 "$QUELMO" makepaddedseqdb real realpad --threads 4
python3 - <<'PY' || fail "real database layout"
size = len(open('realpad', 'rb').read())
rows = [tuple(map(int, l.split('\t'))) for l in open('realpad.index')]
assert [r[0] for r in rows] == list(range(len(rows)))
end = 0
for key, off, length in rows:
    assert off == end and off % 4 == 0
    end = off + (length - 2 + 3) // 4 * 4
assert end == size
lengths = [r[2] for r in rows]
assert lengths == sorted(lengths)
PY
expect_status 0 "$QUELMO" convert2fasta real real.fa
expect_status 0 "$QUELMO" convert2fasta realpad realpad.fa
[ "$(grep -v '>' real.fa | tr a-z A-Z | sort)" = "$(grep -v '>' realpad.fa | sort)" ] || fail "sequences changed"

# Writing over the input is refused.
expect_status 1 "$QUELMO" makepaddedseqdb in in
cmp -s in_h.index <(printf '2\t0\t24\n3\t24\t24\n5\t48\t24\n7\t72\t24\n9\t96\t24\n') || fail "input headers touched"
finish
