#!/usr/bin/env python3
"""Exact copies beside repeats, for copies.sh.

  copies.py make       targets.fa and queries.fa. Each query is an exact
                       copy of a stretch of its target (3, 5 and 12 kb) with
                       a piece of the same target that lies further on (a
                       repeat element the target holds three times, or a
                       unique stretch) at its start or end, so that the
                       k-mer matches of the piece lie on larger diagonals
                       than the copy's. Every query also comes reverse
                       complemented. mixed: 5 kb of t30k, 200 nt of t10k
                       and 200 nt of t30k reversed, so that the ungapped
                       step accepts the first part alone. want.tsv: query,
                       target, qstart, qend, tstart, tend of each copy,
                       1-based as the tables write them (a reverse query
                       or part runs backwards on the query).
  copies.py same A B   the line of every copy in table A (as check finds
                       it) equals its line in table B in every column.
  copies.py check T    table T (query,target,qstart,qend,tstart,tend,
                       fident): every copy has a line within 5 nt of its
                       coordinates at each end, at identity 0.99 or more.
"""
import random
import sys

PAIR = str.maketrans('ACGT', 'TGCA')


def rc(s):
    return s.translate(PAIR)[::-1]


def make():
    rng = random.Random(64)

    def rand(n):
        return ''.join(rng.choice('ACGT') for _ in range(n))

    # a 300-nt repeat element three times in t30k, the first time right
    # after the copy (one piece of the target holds both)
    element = rand(300)
    t30 = list(rand(30000))
    for at in (7500, 22000, 25000):
        t30[at:at + 300] = element
    t30 = ''.join(t30)
    t40 = rand(40000)
    t10 = rand(10000)
    targets = [('t30k', t30), ('t40k', t40), ('t10k', t10)]
    # (name, target, copy start, copy length, piece before, piece after)
    plans = [('c5k', t30, 2000, 5000, t30[8000:8300], element),
             ('c12k', t40, 5000, 12000, '', t40[18000:18200]),
             ('c3k', t10, 6000, 3000, t10[9500:9600], '')]
    names = {id(seq): name for name, seq in targets}
    with open('targets.fa', 'w') as f:
        for name, seq in targets:
            f.write('>%s\n%s\n' % (name, seq))
    with open('queries.fa', 'w') as f, open('want.tsv', 'w') as w:
        for name, target, start, length, before, after in plans:
            query = before + target[start:start + length] + after
            first = len(before) + 1
            last = len(before) + length
            tname = names[id(target)]
            f.write('>%s_plus\n%s\n' % (name, query))
            w.write('%s_plus\t%s\t%d\t%d\t%d\t%d\n' % (name, tname, first, last, start + 1, start + length))
            f.write('>%s_minus\n%s\n' % (name, rc(query)))
            size = len(query)
            w.write('%s_minus\t%s\t%d\t%d\t%d\t%d\n' % (name, tname, size + 1 - first, size + 1 - last,
                                                        start + 1, start + length))
        # 5000 + 200 + 200: the first part alone covers 92.6% of the query
        mixed = t30[10000:15000] + t10[1000:1200] + rc(t30[17000:17200])
        f.write('>mixed\n%s\n' % mixed)
        for row in (('t30k', 1, 5000, 10001, 15000), ('t10k', 5001, 5200, 1001, 1200),
                    ('t30k', 5400, 5201, 17001, 17200)):
            w.write('mixed\t%s\t%d\t%d\t%d\t%d\n' % row)


def near(row, want):
    return tuple(row[:2]) == tuple(want[:2]) and all(abs(int(a) - int(b)) <= 5 for a, b in zip(row[2:6], want[2:6])) \
        and (int(row[2]) > int(row[3])) == (int(want[2]) > int(want[3])) and float(row[6]) >= 0.99


def copy_lines(table):
    """{want row: the table's line on that copy, or None}"""
    rows = [line.rstrip('\n').split('\t') for line in open(table)]
    out = {}
    for line in open('want.tsv'):
        want = tuple(line.split())
        out[want] = next((r for r in rows if near(r, want)), None)
    return out, rows


def check(table):
    lines, rows = copy_lines(table)
    bad = ['%s: want %s, got %s' % (w[0], ' '.join(w[1:]), [' '.join(r) for r in rows if r[0] == w[0]])
           for w, row in lines.items() if row is None]
    report('%s: copies not written whole' % table, bad)


def same(a, b):
    la, _ = copy_lines(a)
    lb, _ = copy_lines(b)
    bad = ['%s %s: %s | %s' % (w[0], w[1], la[w] and ' '.join(la[w]), lb[w] and ' '.join(lb[w]))
           for w in la if la[w] != lb[w]]
    report('%s against %s' % (a, b), bad)


def report(what, bad):
    if bad:
        print('%s: %d wrong\n%s' % (what, len(bad), '\n'.join(bad)))
        sys.exit(1)


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make()
    elif sys.argv[1] == 'check':
        check(sys.argv[2])
    elif sys.argv[1] == 'same':
        same(sys.argv[2], sys.argv[3])
    else:
        sys.exit('unknown command ' + sys.argv[1])
