# Planted pairs, one alignment each, on both strands (a query and its reverse
# complement against one target):
# - a 30 kb genome against its copy with 3% substitutions, a 2-nt insertion
#   and a 2-nt deletion 8 kb apart (the middle runs two diagonals off): one
#   alignment of the whole genome with the two gaps at about 97% identity,
#   with no stretch of random identity (the flanks outweigh the middle on the
#   diagonal of the ends, which once made a gapless whole-length alignment at
#   a quarter identity between the gaps);
# - 1,500 nt against a copy with a block of 60 substitutions or a run of 20 N
#   in the middle, and 3,400 nt with four runs of 100 N against itself: the
#   whole pair, not the side after the block (also with -c 0.7);
# - 40 kb at 2% with two such blocks and two runs of 50 N, one block across
#   a piece end: the whole pair, with and without cuts;
# - one diagonal of a strong part (2,000 nt exact, 1,450 nt at 99%) and a
#   weak one (300 nt exact, 400 nt at 85%) with random letters between, in
#   either order: the strong part is written.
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

# query|target|the query span and the target span the line holds (of the
# forward query; the reverse one holds its mirror image)
python3 - t1.m8 c07.m8 > check.txt <<'PY'
import sys
spans = {}
for row in '''mut|ref|1 30000|1 30000
block|base|1 1500|1 1500
nrun|base|1 1500|1 1500
gaps|gaps|1 3400|1 3400
exact_weak|diagonal|1 2000|301 2300
weak_exact|diagonal|401 2400|701 2700
p99_p85|diagonal2|1 1450|301 1750
p85_p99|diagonal2|551 2000|851 2300
blocks|genome|1 40000|1 40000'''.split('\n'):
    q, t, qs, ts = row.split('|')
    spans[q] = (t, [int(x) for x in qs.split()], [int(x) for x in ts.split()])
qlen = {}
for line in open('query.fa'):
    if line.startswith('>'):
        name = line[1:].rstrip('\n').rsplit('_', 1)[0]
    else:
        qlen[name] = len(line.rstrip('\n'))
seen = set()
for line in open(sys.argv[1]):
    q, t, fident, alnlen, gapopen, qs, qe, ts, te, qaln, taln = line.rstrip('\n').split('\t')
    name, strand = q.rsplit('_', 1)
    want_t, (a, b), (c, d) = spans[name]
    if t != want_t:
        continue
    if (q, t) in seen:
        print('%s: more than one line on %s' % (q, t))
    seen.add((q, t))
    qs, qe, ts, te = int(qs), int(qe), int(ts), int(te)
    if strand == 'rc':
        qs, qe = qlen[name] + 1 - qs, qlen[name] + 1 - qe
    if qs > a or qe < b or ts > c or te < d:
        print('%s: %d-%d on %d-%d of %s, not %d-%d on %d-%d' % (q, qs, qe, ts, te, t, a, b, c, d))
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
for name, (t, _, _) in spans.items():
    for q in (name + '_fw', name + '_rc'):
        if (q, t) not in seen:
            print('%s: no alignment on %s' % (q, t))
# with -c 0.7 the pairs cut by N are still found
covered = set(tuple(line.split('\t')[:2]) for line in open(sys.argv[2]))
for q in ('nrun_fw', 'nrun_rc', 'gaps_fw', 'gaps_rc'):
    if (q, spans[q.rsplit('_', 1)[0]][0]) not in covered:
        print('%s: no line with -c 0.7' % q)
PY
[ -s check.txt ] && fail "$(cat check.txt)"
finish
