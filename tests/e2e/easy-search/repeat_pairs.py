#!/usr/bin/env python3
"""Writes the planted repeat pairs (fixed seed) into the current directory.

  repeat_pairs.py

q.fa / t.fa:
- dup: 5 kb whose letters 2,001-2,300 are written twice in a row (a tandem
  duplication of 300 nt) as target, its 95% homolog as query;
- self: 14 kb whose letters 11,001-13,000 are letters 1,001-3,000 at 85%
  (one copy in each 10-kb piece), as query and target;
- second: a 1,960-nt region holding a tandem repeat (40 copies of a 24-nt
  unit) at letter 301 of a 5.5-kb target and at letter 3,261 again at 86%
  with indels, the query the region at 99%.
operon.fa: a 60-kb genome holding 5 copies of a 5.4-kb operon at 97-99% (for
linsearch, the genome against itself and against a 98% copy, opq.fa);
opone.fa: the operon (the genome's first copy) and its reverse complement.
Prints nothing.
"""
import random

random.seed(69)
R = lambda n: ''.join(random.choice('ACGT') for _ in range(n))
other = lambda c: random.choice([b for b in 'ACGT' if b != c])


def diverged(s, rate):
    # substitutions only, the ends kept so the spans are known to the letter
    return s[:10] + ''.join(other(c) if random.random() < rate else c for c in s[10:-10]) + s[-10:]


def indels(s, rate, indel):
    # substitutions at `rate`, indels of 1-3 letters at `indel`, the ends kept
    out = [s[:10]]
    i = 10
    while i < len(s) - 10:
        r = random.random()
        if r < indel / 2:
            i += random.randint(1, 3)
            continue
        if r < indel:
            out.append(R(random.randint(1, 3)))
        out.append(other(s[i]) if random.random() < rate else s[i])
        i += 1
    return ''.join(out) + s[-10:]


def fasta(path, records):
    with open(path, 'w') as f:
        f.write(''.join('>%s\n%s\n' % r for r in records))


dupT = R(5000)
dupT = dupT[:2300] + dupT[2000:]
dupQ = diverged(dupT, 0.05)
selfS = R(14000)
selfS = selfS[:11000] + diverged(selfS[1000:3000], 0.15) + selfS[13000:]
region = R(500) + R(24) * 40 + R(500)
secondT = R(300) + region + R(1000) + indels(region, 0.14, 0.01) + R(300)
secondQ = diverged(region, 0.01)
fasta('t.fa', [('dup', dupT), ('self', selfS), ('second', secondT)])
fasta('q.fa', [('dup', dupQ), ('self', selfS), ('second', secondQ)])

operon = R(5400)
genome = ''
for rate in (0.0, 0.01, 0.02, 0.03, 0.015):
    genome += R(7000) + diverged(operon, rate)
genome += R(5000)
fasta('operon.fa', [('genome', genome)])
fasta('opq.fa', [('copy', diverged(genome, 0.02))])
complement = {'A': 'T', 'C': 'G', 'G': 'C', 'T': 'A'}
fasta('opone.fa', [('operon', operon), ('operon_rc', ''.join(complement[c] for c in reversed(operon)))])
