# Several alignments of one pair of sequences, best first, each within no
# better one, on both strands (a query and its reverse complement):
# - a run of 20 N and a block of 60 substitutions in the middle of an 88%
#   homolog with indels of 1-3 nt, 6 kb (one piece): both sides are written,
#   at 1 and 4 threads and at --max-seq-len 10000 and 65535 alike; at 14 kb
#   (cut at 10 kb) the lines together cover both sides, cut or not;
# - two regions of one pair in the other order on the query (1,200 nt at
#   94%, 400 random letters, 2,000 nt at 97%): both, the better first;
# - a query that opens with 15 copies of a 7-mer, the target's copy with 11
#   of them: one alignment, opening with an aligned pair.
# Every line: its letters are those of its coordinates, and its first and
# last columns align two letters.
. "$QUELMO_E2E_LIB"
python3 - <<'PY'
import random
random.seed(64)
rc = lambda s: s[::-1].translate(str.maketrans('ACGTN', 'TGCAN'))
R = lambda n: ''.join(random.choice('ACGT') for _ in range(n))
other = lambda c: random.choice([b for b in 'ACGT' if b != c])
def diverged(s, rate, indel):
    # substitutions at `rate`, indels of 1-3 letters at `indel`, the ends kept
    out = list(s[:20])
    i = 20
    while i < len(s) - 20:
        r = random.random()
        if r < indel / 2:
            i += random.randint(1, 3)
            continue
        if r < indel:
            out.append(R(random.randint(1, 3)))
        out.append(other(s[i]) if random.random() < rate else s[i])
        i += 1
    return ''.join(out) + s[-20:]
targets, queries = [], []
for name, n in (('hom', 6000), ('homlong', 14000)):
    t = R(n)
    targets.append((name, t))
    h = diverged(t, 0.11, 0.004)
    m = len(h) // 2
    queries.append((name + '_nrun', h[:m] + 'N' * 20 + h[m + 20:]))
    queries.append((name + '_block', h[:m] + ''.join(other(c) for c in h[m:m + 60]) + h[m + 60:]))
t = R(9000)
targets.append(('two', t))
queries.append(('two', diverged(t[6000:7200], 0.06, 0.002) + R(400) + diverged(t[1000:3000], 0.03, 0.001)))
unit = 'ACGTTGA'
u = R(1500)
targets.append(('tandem', R(800) + unit * 11 + u + R(500)))
queries.append(('tandem', unit * 15 + diverged(u, 0.02, 0.0)))
open('t.fa', 'w').write(''.join('>%s\n%s\n' % x for x in targets))
open('q.fa', 'w').write(''.join('>%s_fw\n%s\n>%s_rc\n%s\n' % (n, s, n, rc(s)) for n, s in queries))
PY
COLUMNS=query,target,qstart,qend,tstart,tend,bits,qaln,taln
for run in "1 10000" "4 10000" "1 65535" "4 65535"; do
    set -- $run
    expect_status 0 "$QUELMO" easy-search q.fa t.fa "t$1_$2.m8" tmp --search-type 3 -k 12 --threads "$1" --max-seq-len "$2" \
        --format-output $COLUMNS
done
expect_same t1_10000.m8 t4_10000.m8
expect_same t1_65535.m8 t4_65535.m8
# the pairs of one piece are aligned alike however long the pieces
grep -v '^homlong' t1_10000.m8 > one_piece_cut.m8
grep -v '^homlong' t1_65535.m8 > one_piece.m8
expect_same one_piece_cut.m8 one_piece.m8

python3 - t1_10000.m8 t1_65535.m8 > check.txt <<'PY'
import sys
rc = lambda s: s[::-1].translate(str.maketrans('ACGTN', 'TGCAN'))
def fasta(path):
    seqs, name = {}, None
    for line in open(path):
        line = line.rstrip('\n')
        if line.startswith('>'):
            name = line[1:]
            seqs[name] = ''
        else:
            seqs[name] += line
    return seqs
queries, targets = fasta('q.fa'), fasta('t.fa')
for path in sys.argv[1:]:
    lines = {}
    for line in open(path):
        q, t, qs, qe, ts, te, bits, qaln, taln = line.rstrip('\n').split('\t')
        qs, qe, ts, te, bits = int(qs), int(qe), int(ts), int(te), int(bits)
        query = queries[q]
        letters = query[qs - 1:qe] if qs <= qe else rc(query[qe - 1:qs])
        if qaln.replace('-', '') != letters or taln.replace('-', '') != targets[t][ts - 1:te]:
            print('%s %s: the letters are not those of %d-%d, %d-%d' % (path, q, qs, qe, ts, te))
        if '-' in (qaln[0], taln[0], qaln[-1], taln[-1]):
            print('%s %s: opens or ends with a gap at %d-%d' % (path, q, qs, qe))
        if not q.startswith(t + '_'):
            continue
        # the query span on the forward query
        a, b = (qs, qe) if q.endswith('_fw') else (len(query) + 1 - qs, len(query) + 1 - qe)
        lines.setdefault(q, []).append((bits, a, b, ts, te))
    for q, got in sorted(lines.items()):
        name = q.rsplit('_', 1)[0]
        L = len(queries[q])
        if [g[0] for g in got] != sorted((g[0] for g in got), reverse=True):
            print('%s %s: not best first: %s' % (path, q, got))
        spans = sorted((a, b) for _, a, b, _, _ in got)
        if name in ('hom_nrun', 'hom_block'):
            # the side before the fall and the side after it
            m = L // 2
            fall = 20 if name.endswith('nrun') else 60
            if len(spans) != 2 or spans[0][0] > 25 or not m - 40 <= spans[0][1] <= m or \
                    not m + fall <= spans[1][0] <= m + fall + 40 or spans[1][1] < L - 25:
                print('%s %s: %s, not both sides of %d-%d' % (path, q, spans, m + 1, m + fall))
        elif name.startswith('homlong'):
            reach, holes = 0, 0
            for a, b in spans:
                holes += a > reach + 100
                reach = max(reach, b)
            if spans[0][0] > 25 or reach < L - 25 or holes:
                print('%s %s: %s do not cover both sides' % (path, q, spans))
        elif name == 'two':
            want = [(1601, 3600, 1001, 3000), (1, 1200, 6001, 7200)]
            near = lambda g, w: all(abs(x - y) <= 25 for x, y in zip(g, w))
            if len(got) != 2 or not all(near(g[1:], w) for g, w in zip(got, want)):
                print('%s %s: %s, not %s' % (path, q, got, want))
        elif name == 'tandem':
            if len(got) != 1 or got[0][1] > 30 or got[0][3] > 801:
                print('%s %s: %s' % (path, q, got))
    for q in queries:
        if q not in lines:
            print('%s %s: no alignment' % (path, q))
PY
[ -s check.txt ] && fail "$(cat check.txt)"
finish
