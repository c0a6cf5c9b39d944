# msa2profile: A3M and aligned FASTA written by result2msa give the same
# profiles as result2profile on the same hits; comment lines, "ss_" rows,
# lower-case insertions, query gap columns, gap-ratio columns; cA3M input;
# MSAs that fail or are empty leave no profile and no header entry.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/../align/dbdump.inc"
MK="python3 $HERE/mkdb.py"
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln -a -e 10

# Round trip: the MSA text carries exactly the rows result2profile builds.
expect_status 0 "$QUELMO" result2profile q q aln direct --e-profile 1e300 -e 1e300 --mask-profile 0
expect_status 0 "$QUELMO" result2msa q q aln a3m --msa-format-mode 5
expect_status 0 "$QUELMO" result2msa q q aln fasta --msa-format-mode 2
expect_status 0 "$QUELMO" msa2profile a3m froma3m --msa-type 1 --threads 3
expect_contains out "Finding maximum sequence length and set size."
expect_status 0 "$QUELMO" msa2profile fasta fromfasta
dump_db direct > direct.bin
dump_db froma3m > froma3m.bin
dump_db fromfasta > fromfasta.bin
expect_same froma3m.bin direct.bin
expect_same fromfasta.bin direct.bin
[ "$(od -An -tu4 froma3m.dbtype | tr -d ' ')" = 2 ] || fail "profile type word"
dump_db q_h > q_h.txt
dump_db fromfasta_h > fasta_h.txt
expect_same fasta_h.txt q_h.txt
cut -d' ' -f1 q_h.txt > ids.txt
dump_db froma3m_h > a3m_h.txt
expect_same a3m_h.txt ids.txt

# Hand-made MSAs: entry k is the k-th text.
$MK msa 11 '#comment\n>q1 desc\nACDEFG\n>m1\nACDEFH\n' '>q1 desc\nACDEFG\n>m1\nACDEFH\n' \
  '>\nACDE\n' '#only a comment' '>q\nA-C\n>m\nAKC\n' '>q\nACDEFG\n>m\nAC-EFG\n>n\nACDEFG\n>o\nAC-EFG\n'
expect_status 0 "$QUELMO" msa2profile msa prof --threads 1
expect_contains out "Invalid fasta sequence 0 in entry 2"
expect_contains out "Invalid msa 2! Skipping entry."
expect_contains out "Empty msa 3! Skipping entry."
awk '{ print $1, ($3 - 1) / 25 }' prof.index | sort -n > lens
printf '0 6\n1 6\n4 2\n5 6\n' > want_lens
expect_same lens want_lens
awk '{ print $1 }' prof_h.index | sort -n | tr '\n' ' ' > hkeys
[ "$(cat hkeys)" = "0 1 4 5 " ] || fail "header entries of failed MSAs: $(cat hkeys)"
dump_db prof_h | head -1 > h0
[ "$(cat h0)" = "q1 desc" ] || fail "header with comment: $(cat h0)"
python3 - <<'PY' || fail "a comment line changes the profile"
data = open('prof', 'rb').read()
e = {int(l.split()[0]): data[int(l.split()[1]):int(l.split()[1]) + int(l.split()[2])] for l in open('prof.index')}
raise SystemExit(0 if e[0] == e[1] else 1)
PY
# Gap ratio: column 2 has gaps in half of the (equally weighted) rows; kept at
# ratio 0.5, removed below it.
expect_status 0 "$QUELMO" msa2profile msa ratio5 --match-mode 1 --match-ratio 0.5 --threads 1
expect_status 0 "$QUELMO" msa2profile msa ratio4 --match-mode 1 --match-ratio 0.4 --threads 1
[ "$(awk '$1 == 5 { print ($3 - 1) / 25 }' ratio5.index)" = 6 ] || fail "ratio 0.5 removed a half-gap column"
[ "$(awk '$1 == 5 { print ($3 - 1) / 25 }' ratio4.index)" = 5 ] || fail "ratio 0.4 kept a half-gap column"

# A filtered MSA reorders its rows; the next MSA read on the same thread must
# not inherit that order.
# (In the second MSA x and y are redundant: the filter keeps whichever comes first.)
$MK two 11 '>q\nACDEFGHIKLMNPQRSTVWY\n>a\nACDEFGHIKLMNPQRSTVWY\n>c\nMCDEFGHIKLMNPQRSTAAA\n' \
  '>p\nMKVLAAGIVGLLLAQSTWAE\n>x\nWRIHSEKTYPDDCCNNQQGG\n>y\nWRIHSEKTYPDDCCNNQQGA\n'
$MK one 11 '>p\nMKVLAAGIVGLLLAQSTWAE\n>x\nWRIHSEKTYPDDCCNNQQGG\n>y\nWRIHSEKTYPDDCCNNQQGA\n'
expect_status 0 "$QUELMO" msa2profile two twoprof --threads 1
expect_status 0 "$QUELMO" msa2profile one oneprof --threads 1
python3 - <<'PY' || fail "an MSA after a filtered one gives another profile than alone"
def e(p):
    data = open(p, 'rb').read()
    return {int(l.split()[0]): data[int(l.split()[1]):int(l.split()[1]) + int(l.split()[2])] for l in open(p + '.index')}
raise SystemExit(0 if e('twoprof')[1] == e('oneprof')[0] else 1)
PY

# A3M rules: lower-case letters are insertions, "ss_" rows are not rows.
$MK a3mdb 11 '>q\nACDEF\n>ss_pred\nCCCCC\n>m\nAC-xyEF\n' '>q\nACDEF\n>m\nAC-EF\n'
expect_status 0 "$QUELMO" msa2profile a3mdb a3mprof --msa-type 1 --threads 1
python3 - <<'PY' || fail "A3M row with insertions and ss_ row"
data = open('a3mprof', 'rb').read()
e = {int(l.split()[0]): data[int(l.split()[1]):int(l.split()[1]) + int(l.split()[2])] for l in open('a3mprof.index')}
raise SystemExit(0 if len(e) == 2 and e[0] == e[1] and len(e[0]) == 5 * 25 + 1 else 1)
PY

# cA3M: the same MSA packed against a member database, and a damaged record.
python3 - <<'PY'
import struct
def ffindex(name, entries):
    off = 0
    with open(name + '.ffdata', 'wb') as d, open(name + '.ffindex', 'w') as i:
        for k, body in enumerate(entries):
            d.write(body)
            i.write('%d\t%d\t%d\n' % (k, off, len(body)))
            off += len(body)
good = b'>q\nACDEF\n;' + struct.pack('<IHH', 0, 1, 2) + bytes([2, 0xFF, 2, 0])
bad = b'>q\nACDEF\n;' + struct.pack('<IHH', 0, 1, 9) + bytes([2, 0xFF])
ffindex('ca_ca3m', [good + b'\0', bad + b'\0'])
ffindex('ca_sequence', [b'ACEF\n\0'])
ffindex('ca_header', [b'm\n\0'])
# the collection is named by a type file of an MSA database
open('ca.dbtype', 'wb').write(struct.pack('<I', 11))
PY
expect_status 0 "$QUELMO" msa2profile ca caprof --msa-type 0 --threads 1
expect_contains out "Invalid msa 1! Skipping entry."
python3 - <<'PY' || fail "cA3M profile differs from its A3M text"
def e(p):
    data = open(p, 'rb').read()
    return {int(l.split()[0]): data[int(l.split()[1]):int(l.split()[1]) + int(l.split()[2])] for l in open(p + '.index')}
a, b = e('caprof'), e('a3mprof')
raise SystemExit(0 if list(a) == [0] and a[0] == b[1] else 1)
PY
awk '{ print $1 }' caprof_h.index | tr '\n' ' ' > cakeys
[ "$(cat cakeys)" = "0 " ] || fail "damaged cA3M entry left a header entry"
finish
