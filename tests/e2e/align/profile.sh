# align with profile queries: a profile whose position rows are the matrix rows
# of its sequence aligns exactly like that sequence (without composition-bias
# correction, which profiles do not get), line for line. Sequences with letters
# outside the 20 amino acids are left out: a profile scores X as 0, the matrix as -1.
# VTML40 has integer scores, so the profile rows written here equal the loaded matrix.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/dbdump.inc"
command -v python3 > /dev/null || { echo "SKIP: python3 needed to write the profile fixture"; exit 0; }
python3 - "$QUELMO_FIXTURES/alignment/scope_small.fa" <<'PY' || fail "could not write clean.fa"
import sys
name, seq, out = None, '', open('clean.fa', 'w')
def emit():
    if name and all(c in 'ACDEFGHIKLMNPQRSTVWY' for c in seq.upper()):
        out.write(name + '\n' + seq + '\n')
for line in open(sys.argv[1]):
    line = line.rstrip('\n')
    if line.startswith('>'):
        emit(); name, seq = line, ''
    else:
        seq += line
emit()
PY
expect_status 0 "$QUELMO" createdb clean.fa q
expect_status 0 "$QUELMO" prefilter q q pref

# profile database under the same keys: 25 bytes per position, 20 scores in
# quarter units of the matrix, residue code, consensus code, Neff, two zeros
python3 - "$HERE/../../../data/VTML40.out" <<'PY' || fail "could not write the profile database"
import math, sys
order = 'ACDEFGHIKLMNPQRSTVWY'
rows = {}
header = None
for line in open(sys.argv[1]):
    if line.startswith('#') or not line.strip():
        continue
    parts = line.split()
    if header is None:
        header = parts
        continue
    rows[parts[0]] = dict(zip(header, (float(x) for x in parts[1:])))
def score(a, b):
    v = rows[a][b]
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)
data = open('q', 'rb').read()
out = bytearray()
index = []
for line in open('q.index'):
    key, off, length = line.split()
    seq = data[int(off):int(off) + int(length)].rstrip(b'\0').rstrip(b'\n').decode().upper()
    start = len(out)
    for c in seq:
        c = c if c in order else 'X'
        code = order.index(c) if c in order else 20
        for a in order:
            out.append((4 * score(c if c in order else 'A', a)) & 0xff)
        out += bytes([code, code, 1, 0, 0])
    out.append(0)
    index.append('%s\t%d\t%d\n' % (key, start, len(out) - start))
open('prof', 'wb').write(out)
open('prof.index', 'w').writelines(index)
open('prof.dbtype', 'wb').write((2).to_bytes(4, 'little'))
PY
M="--sub-mat aa:VTML40.out,nucl:nucleotide.out"
expect_status 0 "$QUELMO" align q q pref seqAln -a --comp-bias-corr 0 $M
expect_status 0 "$QUELMO" align prof q pref profAln -a --comp-bias-corr 0 $M
expect_contains out "Query database size: "
expect_contains out "type: Profile"
dump_db seqAln > seq.txt
dump_db profAln > prof.txt
[ -s prof.txt ] || fail "no profile alignments"
expect_same seq.txt prof.txt
finish
