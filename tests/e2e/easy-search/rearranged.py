#!/usr/bin/env python3
"""Planted rearrangements and the lines megablast writes for them.

  rearranged.py make
  rearranged.py check TABLE
  rearranged.py ends TABLE

make writes query.fa and target.fa (seeded, the same every run):
- moved: 6,000 nt, 262 nt, 2,400 nt and 5,000 nt of a target at 4%, 8%,
  5% and 6% substitutions, as a genome rearranged about a junction: 56
  random letters before the short part, 130 before the third, and the last
  one starting 173 letters late, so that the first, second and last parts
  lie within the band of each other and the third 186 diagonals off: the
  homology moves by more than the band and back, and an extension from the
  short part opens on unrelated letters (it once ran on through them, 14,001
  columns at 85% with 300 at 46%, where megablast writes three lines);
- inv1k, inv2k: two flanks of 2,500 nt at 1% around an inversion of 1,000
  or 2,000 nt;
each also as its reverse complement (name_rc).

check reads a table of query, target, qstart, qend, tstart, tend, alnlen,
mismatch, gapopen, pident, raw, qaln, taln and checks that each query has
exactly the lines megablast writes (each planted part, its ends within a few
letters, the inversion on the other strand), and every line against its
letters: the aligned letters are those of the sequences at the spans, the
counts and the raw score (+2/-3, a gap of k costing 5 + 2k) are those of the
columns, no prefix or suffix scores 0 or less, the score falls nowhere more
than the z-drop of 40 (plus 2 per diagonal between) below its best before, and
no window of 300 columns is below 70% identity.

ends prints query, target, qstart, qend, tstart, tend of every line, sorted:
for tables of other columns to be compared with.

lines TABLE QUERIES TARGETS checks only every line of a table of the same
columns against its letters, with the sequences of two FASTA files.
Prints what is wrong and exits 1.
"""
import random
import sys

COMP = str.maketrans('ACGTN', 'TGCAN')


def rc(s):
    return s.translate(COMP)[::-1]


def make():
    rng = random.Random(69)
    R = lambda n: ''.join(rng.choice('ACGT') for _ in range(n))
    def diverged(s, rate):
        # the ends kept, so the part's span is known to the letter
        out = [c if rng.random() >= rate else rng.choice([b for b in 'ACGT' if b != c]) for c in s]
        return s[:8] + ''.join(out[8:-8]) + s[-8:]
    # the rearranged genome, from a seed of its own (this one made the chance
    # path)
    grng = random.Random(1008)
    G = lambda n: ''.join(grng.choice('ACGT') for _ in range(n))
    def substituted(s, rate):
        return ''.join(c if grng.random() >= rate else grng.choice([b for b in 'ACGT' if b != c]) for c in s)
    f1, p, m, f2 = G(6000), G(262), G(2400), G(5000)
    moved_t = f1 + p + m + f2
    moved_q = (substituted(f1, 0.04) + G(56) + substituted(p, 0.08) + G(130) + substituted(m, 0.05) +
               substituted(f2[173:], 0.06))
    targets = [('moved_t', moved_t)]
    queries = [('moved', moved_q)]
    for name, n in (('inv1k', 1000), ('inv2k', 2000)):
        a, inv, b = R(2500), R(n), R(2500)
        targets.append((name + '_t', a + inv + b))
        queries.append((name, diverged(a, 0.01) + rc(diverged(inv, 0.01)) + diverged(b, 0.01)))
    with open('target.fa', 'w') as f:
        f.write(''.join('>%s\n%s\n' % t for t in targets))
    with open('query.fa', 'w') as f:
        f.write(''.join('>%s\n%s\n>%s_rc\n%s\n' % (n, s, n, rc(s)) for n, s in queries))


# the lines megablast writes for each query on its forward strand: query
# span, target span (start > end: the minus strand)
EXPECTED = {
    'moved': [(1, 6000, 1, 6000), (6057, 6319, 6001, 6263), (6447, 8848, 6261, 8662), (8848, 13675, 8835, 13662)],
    'inv1k': [(1, 2500, 1, 2500), (3501, 6000, 3501, 6000), (2501, 3500, 3500, 2501)],
    'inv2k': [(1, 2500, 1, 2500), (4501, 7000, 4501, 7000), (2501, 4500, 4500, 2501)],
}
# chance matches beyond a part's ends
SLACK = 12
ZDROP = 40


def read_fasta(path):
    seqs, name = {}, None
    for line in open(path):
        line = line.rstrip('\n')
        if line.startswith('>'):
            name = line[1:].split()[0]
            seqs[name] = []
        else:
            seqs[name].append(line)
    return {k: ''.join(v) for k, v in seqs.items()}


def forward_spans(name, qlen, qs, qe, ts, te):
    """The line's spans with the query ascending, as the forward query sees
    them (a minus-strand line is written with the query descending)."""
    if qs > qe:
        qs, qe, ts, te = qe, qs, te, ts
    if name.endswith('_rc'):
        return qlen + 1 - qe, qlen + 1 - qs, te, ts
    return qs, qe, ts, te


def score_path(qaln, taln):
    """Prefix scores of the columns, and the first column of a fall deeper
    than the z-drop (or -1)."""
    prefix, s, peak, peak_diag, diag, previous, fall = [], 0, 0, 0, 0, 'M', -1
    for q, t in zip(qaln, taln):
        kind = 'I' if t == '-' else 'D' if q == '-' else 'M'
        if kind == 'M':
            s += 2 if q.upper() == t.upper() and q.upper() in 'ACGT' else -3
        else:
            s -= 2 + (5 if kind != previous else 0)
            diag += 1 if kind == 'I' else -1
        previous = kind
        prefix.append(s)
        if fall < 0 and peak - s > ZDROP + 2 * abs(diag - peak_diag):
            fall = len(prefix) - 1
        if s > peak:
            peak, peak_diag = s, diag
    return prefix, fall


def check_line(cols, queries, targets, problems):
    q, t, qs, qe, ts, te, alnlen, mismatch, gapopen, pident, raw, qaln, taln = cols
    qs, qe, ts, te = int(qs), int(qe), int(ts), int(te)
    where = '%s %s %d-%d %d-%d' % (q, t, qs, qe, ts, te)
    # a span written backwards (the minus strand's query) is aligned as its
    # reverse complement
    qseq, tseq = queries[q], targets[t]
    qletters = qseq[qs - 1:qe] if qs <= qe else rc(qseq[qe - 1:qs])
    tletters = tseq[ts - 1:te] if ts <= te else rc(tseq[te - 1:ts])
    if qaln.replace('-', '') != qletters or taln.replace('-', '') != tletters:
        problems.append('%s: the aligned letters are not those of the spans' % where)
        return
    ident = sum(a == b for a, b in zip(qaln, taln) if a != '-' and b != '-')
    mism = sum(a != b for a, b in zip(qaln, taln) if a != '-' and b != '-')
    opens, previous = 0, 'M'
    for a, b in zip(qaln, taln):
        kind = 'I' if b == '-' else 'D' if a == '-' else 'M'
        opens += kind != 'M' and kind != previous
        previous = kind
    want = (len(qaln), mism, opens, '%.3f' % (min(1000, ident * 1000 // len(qaln)) / 10.0))
    if (int(alnlen), int(mismatch), int(gapopen), pident) != want:
        problems.append('%s: alnlen, mismatch, gapopen, pident %s %s %s %s, the columns give %s' %
                        ((where, alnlen, mismatch, gapopen, pident) + (want,)))
    prefix, fall = score_path(qaln, taln)
    total = prefix[-1]
    if abs(total - int(raw)) > 1:
        problems.append('%s: raw %s, the columns give %d' % (where, raw, total))
    if min(prefix) <= 0 or any(p >= total for p in prefix[:-1]):
        problems.append('%s: a prefix or a suffix scores 0 or less' % where)
    if fall >= 0:
        problems.append('%s: falls deeper than the z-drop at column %d' % (where, fall + 1))
    same = [a == b and a != '-' for a, b in zip(qaln, taln)]
    for w in range(0, len(same) - 299, 50):
        if sum(same[w:w + 300]) < 210:
            problems.append('%s: columns %d-%d below 70%% identity' % (where, w + 1, w + 300))
            break


def check_lines(table, query_file, target_file):
    queries, targets = read_fasta(query_file), read_fasta(target_file)
    problems, lines = [], 0
    for line in open(table):
        check_line(line.rstrip('\n').split('\t'), queries, targets, problems)
        lines += 1
    for p in problems[:10]:
        print(p)
    return 1 if problems or lines == 0 else 0


def check(table):
    queries, targets = read_fasta('query.fa'), read_fasta('target.fa')
    problems, lines, raw = [], {}, {}
    for line in open(table):
        cols = line.rstrip('\n').split('\t')
        check_line(cols, queries, targets, problems)
        q, t = cols[0], cols[1]
        if int(cols[10]) > raw.get(q, int(cols[10])):
            problems.append('%s: a line better than the one before it' % q)
        raw[q] = int(cols[10])
        base = q[:-3] if q.endswith('_rc') else q
        if t != base + '_t':
            problems.append('%s: a line on %s' % (q, t))
            continue
        lines.setdefault(q, []).append(forward_spans(q, len(queries[q]), *map(int, cols[2:6])))
    for base, parts in EXPECTED.items():
        for q in (base, base + '_rc'):
            got = sorted(lines.get(q, []))
            parts = sorted(parts)
            near = len(got) == len(parts) and all(
                all(abs(a - b) <= SLACK for a, b in zip(g, p)) for g, p in zip(got, parts))
            if not near:
                problems.append('%s: lines %s, megablast writes %s' % (q, got, parts))
    for p in problems[:10]:
        print(p)
    return 1 if problems else 0


def ends(table):
    rows = sorted('\t'.join(line.rstrip('\n').split('\t')[:6]) for line in open(table))
    print('\n'.join(rows))
    return 0


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make()
        sys.exit(0)
    if sys.argv[1] == 'lines':
        sys.exit(check_lines(*sys.argv[2:5]))
    sys.exit(check(sys.argv[2]) if sys.argv[1] == 'check' else ends(sys.argv[2]))
