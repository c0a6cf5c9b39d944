#!/usr/bin/env python3
# Test fixture: a profile database made from a sequence database, entry by
# entry under the same keys (headers copied). Each position scores like its
# residue's BLOSUM62 row in 1/8 bit units; records are 25 bytes: 20 scores,
# residue code, consensus code, Neff byte, two zero bytes.
import shutil
import sys

matrix, seqdb, out, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
rows, letters = {}, None
for line in open(matrix):
    if line.startswith('#') or not line.strip():
        continue
    parts = line.split()
    if letters is None:
        letters = parts
        continue
    rows[parts[0]] = [float(x) for x in parts[1:]]
code = {c: i for i, c in enumerate(letters)}

data = open(seqdb, 'rb').read()
entries = []
for line in open(seqdb + '.index'):
    key, off, length = (int(x) for x in line.split('\t'))
    entries.append((key, data[off:off + length - 2].decode().upper()))
entries.sort()

blob, index, off = bytearray(), [], 0
for key, seq in entries[:n]:
    entry = bytearray()
    for ch in seq:
        ch = ch if ch in code and ch != 'X' else 'A'
        for a in range(20):
            entry.append(max(-128, min(127, int(round(rows[ch][a] * 8)))) & 0xFF)
        entry += bytes([code[ch], code[ch], 65, 0, 0])
    entry.append(0)
    index.append('%d\t%d\t%d\n' % (key, off, len(entry)))
    blob += entry
    off += len(entry)
open(out, 'wb').write(blob)
open(out + '.index', 'w').write(''.join(index))
open(out + '.dbtype', 'wb').write(bytes([2, 0, 0, 0]))
for suffix in ('_h', '_h.index', '_h.dbtype'):
    shutil.copyfile(seqdb + suffix, out + suffix)
