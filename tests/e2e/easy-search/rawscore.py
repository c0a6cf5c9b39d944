#!/usr/bin/env python3
"""Scores the aligned letters of a hit table again.

  rawscore.py TABLE

TABLE holds query, target, qstart, qend, tstart, tend, raw, qaln, taln (as
--format-output writes them) of a nucleotide search with the default
scoring: +2 for equal letters, -3 for unequal ones, a gap of k columns
costing 5 + 2k. Every line's letters must give its raw score, up to 1 (the
table's raw score is taken back from the bit score, which rounds), and no
line may be written twice. Prints the wrong lines (at most 5) and exits 1
when there is one.
"""
import sys


def score(qaln, taln):
    total = 0
    previous = 'M'
    for q, t in zip(qaln, taln):
        kind = 'I' if t == '-' else 'D' if q == '-' else 'M'
        if kind == 'M':
            total += 2 if q.upper() == t.upper() and q.upper() in 'ACGT' else -3
        else:
            total -= 2 + (5 if kind != previous else 0)
        previous = kind
    return total


def main(table):
    bad = []
    seen = set()
    lines = 0
    for line in open(table):
        cols = line.rstrip('\n').split('\t')
        lines += 1
        if tuple(cols[:7]) in seen:
            bad.append('written twice: ' + ' '.join(cols[:7]))
        seen.add(tuple(cols[:7]))
        got = score(cols[7], cols[8])
        if abs(got - int(cols[6])) > 1:
            bad.append('%s: the letters give %d' % (' '.join(cols[:7]), got))
    print('%d lines, %d wrong' % (lines, len(bad)))
    for b in bad[:5]:
        print(b)
    return 1 if bad or lines == 0 else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
