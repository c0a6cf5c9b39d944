# Result lines that hold impossible values are refused by every module that
# reads them, with the exact corrupt-result error, exit status 1 and no
# finished output: prefilter hits whose numbers are not whole or out of range,
# and alignment records whose values cannot be (identity and e-value not
# finite or out of range, lengths that are not the sequences', positions past
# the record's own lengths, backtraces with other letters than M, I and D or
# longer than their spans, key-only lines). One fixture, one table of corrupt
# lines per family, one row per reader. Records at the limits are accepted,
# and convertalis prints for them what is computed here from the record and
# the letters it aligns.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
export QUELMO_FORCE_MERGE=1

awk '/^>/ { n++ } n <= 30' "$PROTEINS" > ex.fa
expect_status 0 "$QUELMO" createdb ex.fa ex
expect_status 0 "$QUELMO" prefilter ex ex pref --threads 1
expect_status 0 "$QUELMO" align ex ex pref aln -a --threads 1

# Writes the variants (one database per case, the corrupt line added as the
# last line of entry Q) and, per case, the exact error text in want_NAME.
# Q is the first query with a hit other than itself; K is that target.
python3 - <<'PY' || fail "could not build the variants"
import re
def entries(path):
    data = open(path, 'rb').read()
    out = []
    for line in open(path + '.index'):
        k, o, n = map(int, line.split())
        out.append((k, data[o:o + n].rstrip(b'\0').decode()))
    return out
lengths = {k: len(v.rstrip('\n')) for k, v in entries('ex')}
aln = entries('aln')
Q, hit = next((k, l) for k, e in aln for l in e.splitlines() if int(l.split('\t')[0]) != k)
f = hit.split('\t')
K = int(f[0])
LQ, LK = lengths[Q], lengths[K]
assert int(f[6]) == LQ and int(f[9]) == LK
open('QK', 'w').write('%d %d %d %d\n' % (Q, K, LQ, LK))

def write(src, name, line):
    out, index = bytearray(), []
    for k, e in entries(src):
        text = e + line + '\n' if k == Q else e
        index.append('%d\t%d\t%d\n' % (k, len(out), len(text) + 1))
        out += text.encode() + b'\0'
    open(name, 'wb').write(out)
    open(name + '.index', 'w').write(''.join(index))
    open(name + '.dbtype', 'wb').write(open(src + '.dbtype', 'rb').read())

def case(src, name, line, reason):
    write(src, name, line)
    open('want_' + name, 'w').write('Corrupt result entry %d in database %s: the line "%s" %s\n'
                                    % (Q, name, line[:64], reason))

# prefilter hits: key score diagonal
pf = [
    ('score40', '%d\t%s\t0' % (K, '9' * 40), 2),
    ('score32', '%d\t2147483648\t0' % K, 2),
    ('scoresuffix', '%d\t123abc\t0' % K, 2),
    ('scoreexp', '%d\t1e5x\t0' % K, 2),
    ('scorenan', '%d\tnan\t0' % K, 2),
    ('diagjunk', '%d\t10\tx' % K, 3),
    ('diagwide', '%d\t10\t32768' % K, 3),
    ('diagnegwide', '%d\t10\t-32769' % K, 3),
]
for name, line, column in pf:
    case('pref', 'p_' + name, line, 'has no valid integer in column %d' % column)
open('pcases', 'w').write(' '.join('p_' + c[0] for c in pf))

# alignment records, each the real hit Q -> K with one column changed
def variant(col, value):
    g = list(f)
    g[col] = value
    return '\t'.join(g)
qs, qe, ts, te = int(f[4]), int(f[5]), int(f[7]), int(f[8])
span = max(qe - qs, te - ts) + 2
al = [
    ('junkkey', variant(0, '5x'), 'does not start with a target key'),
    ('idnan', variant(2, 'nan'), 'has no valid number in column 3'),
    ('idinf', variant(2, 'inf'), 'has no valid number in column 3'),
    ('idhuge', variant(2, '4294967295'), 'has an identity outside 0 to 1'),
    ('idneg', variant(2, '-0.5'), 'has an identity outside 0 to 1'),
    ('evnan', variant(3, 'nan'), 'has no valid number in column 4'),
    ('evinf', variant(3, 'inf'), 'has no valid number in column 4'),
    ('evneg', variant(3, '-1.000E-05'), 'has an e-value that is negative or not finite'),
    ('qlen0', variant(6, '0'), 'has a query length below 1'),
    ('tlen0', variant(9, '0'), 'has a target length below 1'),
    ('qendwrap', variant(5, str(2 * LQ)), 'has a query position outside its query length %d' % LQ),
    # an end in the second copy, but a span longer than the query
    ('qspanwrap', variant(5, str(LQ + qe)), 'has a query position outside its query length %d' % LQ),
    ('tendpast', variant(8, str(LK)), 'has a target position outside its target length %d' % LK),
    ('cigarletter', variant(10, '5Z3M*'), "has a backtrace with the letter 'Z'"),
    ('cigarstar', variant(10, f[10] + '*'), "has a backtrace with the letter '*'"),
    ('cigardigits', variant(10, f[10] + '5'), 'has a backtrace that ends in a run length'),
    ('cigarlong', variant(10, '%dM' % span), 'has a backtrace longer than its query span'),
    ('keyonly', '%d\t5' % K, 'has 2 columns, too few for an alignment record'),
]
# positions past the query that a wrapped (doubled) nucleotide query could
# have: refused by the readers that know the query is a protein
wrap = [
    ('qendpast', variant(5, str(LQ)), 'has a query position outside its query length %d' % LQ),
    ('qstartpast', variant(4, str(LQ + 5)), 'has a query position outside its query length %d' % LQ),
]
# lengths that are the record's own but not the sequences'
seq = [
    ('qlenbig', variant(6, '100000'), 'has query length 100000, but its query sequence %d has %d' % (Q, LQ)),
    ('tlenbig', variant(9, str(LK + 1)), 'has target length %d, but its target sequence %d has %d' % (LK + 1, K, LK)),
]
for name, line, reason in al + wrap + seq:
    case('aln', 'a_' + name, line, reason)
own = [c for c in al if c[0] != 'keyonly']
open('acases', 'w').write(' '.join('a_' + c[0] for c in own))
open('kcases', 'w').write('a_keyonly')
open('scases', 'w').write(' '.join('a_' + c[0] for c in seq))
open('wcases', 'w').write(' '.join('a_' + c[0] for c in wrap))
PY
read -r Q K LQ LK < QK

# One row per reader: the cases it must refuse (p: prefilter hits, a: the
# record's own values, w: query positions past a protein query, s: lengths
# against the sequences, k: a key-only line) and its command line (R is the
# result database).
while IFS='|' read -r families cmd; do
    cases=""
    for fam in $families; do cases="$cases $(cat ${fam}cases)"; done
    for R in $cases; do
        rm -rf o o.* o_* tmp
        expect_status 1 "$QUELMO" ${cmd//R/$R} --threads 2
        grep -qxF -f "want_$R" "$T/err" || { fail "'${cmd//R/$R}': no '$(cat "want_$R")'"; sed 's/^/  stderr: /' "$T/err" >&2; }
        for left in o o.dbtype o.lock; do
            [ ! -e "$left" ] || fail "'${cmd//R/$R}' left $left behind"
        done
    done
done <<'ROWS'
p|sortresult R o
p|swapresults ex ex R o
p|rescorediagonal ex ex R o
p|align ex ex R o
p|result2msa ex ex R o
p|result2profile ex ex R o
a w s k|convertalis ex ex R o
a w s k|convertalis ex ex R o --format-output query,target,qaln,taln,qcov
a w s k|result2msa ex ex R o
a w s k|result2profile ex ex R o
a w s k|filterresult ex ex R o
a w s k|expandaln ex ex R aln o
a w s k|expandaln ex ex aln R o
a w s k|swapresults ex ex R o
a|sortresult R o
a w s k|offsetalignment ex ex ex ex R o
ROWS

# Records at the limits are taken: the whole query against itself (ends on
# the last residues, identity 1, e-value 0) and a gapped record whose
# backtrace takes exactly its spans; a prefilter hit at the ends of its
# ranges. convertalis prints what the record says, its identities counted on
# the letters its backtrace pairs.
python3 - "$Q" "$LQ" <<'PY'
import sys
Q, L = int(sys.argv[1]), int(sys.argv[2])
lines = ['%d\t%d\t1.000\t0.000E+00\t0\t%d\t%d\t0\t%d\t%d\t%dM' % (Q, 2 * L, L - 1, L, L - 1, L, L),
         '%d\t30\t0.500\t1.000E-05\t2\t11\t%d\t%d\t%d\t%d\t5M2I3M' % (Q, L, 3, 10, L)]
text = '\n'.join(lines) + '\n'
open('limits', 'wb').write(text.encode() + b'\0')
open('limits.index', 'w').write('%d\t0\t%d\n' % (Q, len(text) + 1))
open('limits.dbtype', 'wb').write(open('aln.dbtype', 'rb').read())
text = '%d\t2147483647\t-32768\n%d\t-2147483648\t32767\n' % (Q, Q)
open('plimits', 'wb').write(text.encode() + b'\0')
open('plimits.index', 'w').write('%d\t0\t%d\n' % (Q, len(text) + 1))
open('plimits.dbtype', 'wb').write(open('pref.dbtype', 'rb').read())
PY
cols=query,target,qstart,qend,qlen,tstart,tend,tlen,alnlen,mismatch,gapopen,qcov,tcov,fident,evalue,bits,cigar
expect_status 0 "$QUELMO" convertalis ex ex limits lim.tsv --format-output "$cols"
python3 - limits lim.tsv ex_h ex <<'PY' || fail "limit records printed other values than they hold"
import re, sys
def entries(path):
    data = open(path, 'rb').read()
    out = {}
    for line in open(path + '.index'):
        k, o, n = map(int, line.split())
        out[k] = data[o:o + n].rstrip(b'\0').decode()
    return out
name = {k: v.split()[0] for k, v in entries(sys.argv[3]).items()}
seq = {k: v.rstrip('\n') for k, v in entries(sys.argv[4]).items()}
recs = [l.split('\t') for l in open(sys.argv[1], 'rb').read().rstrip(b'\0').decode().splitlines()]
rows = [l.rstrip('\n').split('\t') for l in open(sys.argv[2])]
bad = []
for (k, score, fid, ev, qs, qe, ql, ts, te, tl, bt), row in zip(recs, rows):
    qs, qe, ql, ts, te, tl = map(int, (qs, qe, ql, ts, te, tl))
    runs = [(int(n), c) for n, c in re.findall(r'(\d+)([MID])', bt)]
    alnlen = sum(n for n, _ in runs)
    matched = sum(n for n, c in runs if c == 'M')
    # the query of entry Q is the target of both records
    q, t, i, j, ident = seq[int(k)], seq[int(k)], qs, ts, 0
    for n, c in runs:
        for _ in range(n):
            if c == 'M':
                ident += q[i].upper() == t[j].upper()
            i += c != 'D'
            j += c != 'I'
    want = [name[int(k)], name[int(k)], qs + 1, qe + 1, ql, ts + 1, te + 1, tl, alnlen, matched - ident,
            sum(1 for _, c in runs if c != 'M'), '%.3f' % ((qe - qs + 1) / ql), '%.3f' % ((te - ts + 1) / tl),
            '%.3f' % (ident * 1000 // alnlen / 1000), '%.3E' % float(ev), int(score), bt]
    got = row[:2] + [row[i] for i in range(2, 17)]
    for c, w, g in zip('query target qstart qend qlen tstart tend tlen alnlen mismatch gapopen qcov tcov fident evalue bits cigar'.split(), want, got):
        if str(w) != g:
            bad.append('%s: want %s, got %s' % (c, w, g))
if len(rows) != len(recs) or bad:
    print(len(rows), 'rows;', '\n'.join(bad))
    sys.exit(1)
PY
expect_status 0 "$QUELMO" sortresult plimits plsorted
python3 -c "
d = open('plsorted', 'rb').read().rstrip(b'\0').decode()
assert d == '$Q\t2147483647\t-32768\n$Q\t-2147483648\t32767\n' or d == '$Q\t-2147483648\t32767\n$Q\t2147483647\t-32768\n', repr(d)
" || fail "prefilter hits at the ends of their ranges were not kept as they are"
finish
