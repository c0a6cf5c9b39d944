# Planted pairs on both strands (a query and its reverse complement against
# one target), each line checked against the lines megablast writes:
# - a 30 kb genome against its copy with 3% substitutions, a 2-nt insertion
#   and a 2-nt deletion 8 kb apart (the middle runs two diagonals off): one
#   alignment of the whole genome with the two gaps at about 97% identity,
#   with no stretch of random identity (the flanks outweigh the middle on the
#   diagonal of the ends, which once made a gapless whole-length alignment at
#   a quarter identity between the gaps);
# - 1,500 nt against a copy with a block of 60 substitutions or a run of 20 N
#   in the middle, 3,400 nt with four runs of 100 N against itself, and 40 kb
#   at 2% with two such blocks and two runs of 50 N, one block across a piece
#   end: each side of every block and run, whole, and no line across one (its
#   score falls there deeper than --zdrop, which stops an extension, and so
#   the diagonal's gapless run does not carry an alignment across either);
#   with --zdrop 200 the 1,500-nt pairs are aligned whole, as megablast
#   aligns them;
# - one diagonal of a strong part (2,000 nt exact, 1,450 nt at 99%) and a
#   weak one (300 nt exact, 400 nt at 85%) with random letters between, in
#   either order: the two parts, the strong one first.
# Threads and the cuts of pieces do not change it.
. "$QUELMO_E2E_LIB"
python3 - <<'PY'
import random
random.seed(7)
rc = lambda s: s[::-1].translate(str.maketrans('ACGT', 'TGCA'))
R = lambda n: ''.join(random.choice('ACGT') for _ in range(n))
other = lambda c: random.choice([b for b in 'ACGT' if b != c])
def diverged(s, rate):
    # the ends kept, so the part's span is known to the letter
    return s[:10] + ''.join(other(c) if random.random() < rate else c for c in s[10:-10]) + s[-10:]
ref = [random.choice('ACGT') for _ in range(30000)]
mut = list(ref)
# substitutions away from the ends, so the diagonal's best run spans it all
for i in range(50, len(mut) - 50):
    if random.random() < 0.03:
        mut[i] = other(mut[i])
mut = mut[:11000] + ['A', 'C'] + mut[11000:19000] + mut[19002:]
ref, mut = ''.join(ref), ''.join(mut)
base = R(1500)
block = base[:700] + ''.join(other(c) for c in base[700:760]) + base[760:]
nrun = base[:700] + 'N' * 20 + base[720:]
gaps = ''.join(R(650) + 'N' * 100 for _ in range(4)) + R(400)
t = R(2400 + 600)
core = t[300:2700]
t2 = R(2000 + 600)
c2 = t2[300:2300]
queries = [('mut', mut), ('block', block), ('nrun', nrun), ('gaps', gaps),
           ('exact_weak', core[:2000] + R(100) + core[2100:]), ('weak_exact', core[:300] + R(100) + core[400:]),
           ('p99_p85', diverged(c2[:1450], 0.01) + R(150) + diverged(c2[1600:], 0.15)),
           ('p85_p99', diverged(c2[:400], 0.15) + R(150) + diverged(c2[550:], 0.01))]
# 40 kb at 2% with blocks of 60 substitutions and runs of 50 N, one block
# across the end of the first 10 kb piece
genome = R(40000)
copy = [other(c) if random.random() < 0.02 else c for c in genome]
for at in (9900, 25000):
    copy[at:at + 60] = [other(c) for c in genome[at:at + 60]]
for at in (15000, 33000):
    copy[at:at + 50] = 'N' * 50
queries.append(('blocks', ''.join(copy)))
open('ref.fa', 'w').write(''.join('>%s\n%s\n' % r for r in (('ref', ref), ('base', base), ('gaps', gaps),
                                                          ('diagonal', t), ('diagonal2', t2), ('genome', genome))))
open('query.fa', 'w').write(''.join('>%s_fw\n%s\n>%s_rc\n%s\n' % (n, s, n, rc(s)) for n, s in queries))
PY
COLUMNS=query,target,fident,alnlen,gapopen,qstart,qend,tstart,tend,qaln,taln
for threads in 1 4; do
    expect_status 0 "$QUELMO" easy-search query.fa ref.fa t$threads.m8 tmp --search-type 3 -k 12 --max-seq-len 65535 \
        --threads $threads --format-output $COLUMNS
done
expect_same t1.m8 t4.m8
# nor do the cuts of pieces
expect_status 0 "$QUELMO" easy-search query.fa ref.fa cut.m8 tmp --search-type 3 -k 12 --threads 4 --format-output $COLUMNS
expect_same t1.m8 cut.m8
expect_status 0 "$QUELMO" easy-search query.fa ref.fa c07.m8 tmp --search-type 3 -k 12 -c 0.7 --threads 2 \
    --format-output query,target,qstart,qend,tstart,tend
expect_status 0 "$QUELMO" easy-search query.fa ref.fa z200.m8 tmp --search-type 3 -k 12 --zdrop 200 --threads 2 \
    --format-output query,target,qstart,qend,tstart,tend

# query|target|the query and target spans of each line, best first (of the
# forward query; the reverse one holds their mirror images)
python3 - t1.m8 c07.m8 z200.m8 > check.txt <<'PY'
import sys
spans = {}
for row in '''mut|ref|1 30000 1 30000
block|base|761 1500 761 1500,1 700 1 700
nrun|base|721 1500 721 1500,1 700 1 700
gaps|gaps|1 650 1 650,751 1400 751 1400,1501 2150 1501 2150,2251 2900 2251 2900,3001 3400 3001 3400
exact_weak|diagonal|1 2000 301 2300,2101 2400 2401 2700
weak_exact|diagonal|401 2400 701 2700,1 300 301 600
p99_p85|diagonal2|1 1450 301 1750,1601 2000 1901 2300
p85_p99|diagonal2|551 2000 851 2300,1 400 301 700
blocks|genome|15051 25000 15051 25000,1 9900 1 9900,25061 33000 25061 33000,33051 40000 33051 40000,9961 15000 9961 15000'''.split('\n'):
    q, t, lines = row.split('|')
    spans[q] = (t, [[int(x) for x in l.split()] for l in lines.split(',')])
qlen = {}
for line in open('query.fa'):
    if line.startswith('>'):
        name = line[1:].rstrip('\n').rsplit('_', 1)[0]
    else:
        qlen[name] = len(line.rstrip('\n'))
# a line holds its part when it reaches within a few letters of the part's
# ends (chance matches beyond them) and no further
SLACK = 3
def forward(q, qs, qe):
    name, strand = q.rsplit('_', 1)
    if strand == 'rc':
        qs, qe = qlen[name] + 1 - qs, qlen[name] + 1 - qe
    return name, qs, qe
def holds(part, qs, qe, ts, te):
    a, b, c, d = part
    return qs <= a + SLACK and qe >= b - SLACK and ts <= c + SLACK and te >= d - SLACK and \
        qs >= a - SLACK and qe <= b + SLACK and ts >= c - SLACK and te <= d + SLACK
found = {}
for line in open(sys.argv[1]):
    q, t, fident, alnlen, gapopen, qs, qe, ts, te, qaln, taln = line.rstrip('\n').split('\t')
    name, qs, qe = forward(q, int(qs), int(qe))
    want_t, parts = spans[name]
    if t != want_t:
        continue
    ts, te = int(ts), int(te)
    found.setdefault(q, []).append((qs, qe, ts, te))
    if name != 'mut':
        continue
    if int(gapopen) != 2 or float(fident) < 0.95 or int(alnlen) < 29900:
        print('%s: %s columns, %s gap opens, identity %s' % (q, alnlen, gapopen, fident))
    # identity in windows of 500 columns: chance is 25%, the copy 97%
    for w in range(0, len(qaln) - 499, 500):
        same = sum(a == b for a, b in zip(qaln[w:w + 500], taln[w:w + 500]))
        if same < 400:
            print('%s: columns %d-%d at %d of 500 identical' % (q, w + 1, w + 500, same))
            break
for name, (t, parts) in spans.items():
    for q in (name + '_fw', name + '_rc'):
        lines = found.get(q, [])
        if len(lines) != len(parts) or any(not holds(p, *l) for p, l in zip(parts, lines)):
            print('%s on %s: lines %s, not %s' % (q, t, lines, parts))
# with -c 0.7 only the lines that cover 70% of both sequences
length = {name: qlen[name] for name in qlen}
tlen = {}
for line in open('ref.fa'):
    if line.startswith('>'):
        tname = line[1:].strip()
    else:
        tlen[tname] = len(line.strip())
covered = set()
for line in open(sys.argv[2]):
    q, t, qs, qe, ts, te = line.rstrip('\n').split('\t')
    name, qs, qe = forward(q, int(qs), int(qe))
    if spans[name][0] != t:
        continue
    covered.add(q)
    if (qe - qs + 1) < 0.7 * qlen[name] or (int(te) - int(ts) + 1) < 0.7 * tlen[t]:
        print('%s: %d-%d on %s-%s with -c 0.7' % (q, qs, qe, ts, te))
for q in ('mut_fw', 'mut_rc'):
    if q not in covered:
        print('%s: no line with -c 0.7' % q)
# a z-drop that the block and the run fall less deep than: aligned whole
for line in open(sys.argv[3]):
    q, t, qs, qe, ts, te = line.rstrip('\n').split('\t')
    name, qs, qe = forward(q, int(qs), int(qe))
    if name in ('block', 'nrun') and t == 'base' and (qs, qe, ts, te) != (1, 1500, '1', '1500'):
        print('%s: %d-%d on %s-%s with --zdrop 200, not the whole pair' % (q, qs, qe, ts, te))
PY
[ -s check.txt ] && fail "$(cat check.txt)"
finish
