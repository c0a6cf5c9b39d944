# mkdb.py OUT DBTYPE TEXT...: a database OUT whose entry k (from 0) is TEXT k
# (with "\n" escapes) followed by a NUL; DBTYPE is written as .dbtype.
import struct
import sys

out, dbtype, texts = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
offset = 0
with open(out, 'wb') as data, open(out + '.index', 'w') as index:
    for key, text in enumerate(texts):
        body = text.encode().decode('unicode_escape').encode('latin-1') + b'\0'
        data.write(body)
        index.write('%d\t%d\t%d\n' % (key, offset, len(body)))
        offset += len(body)
with open(out + '.dbtype', 'wb') as f:
    f.write(struct.pack('<I', dbtype))
