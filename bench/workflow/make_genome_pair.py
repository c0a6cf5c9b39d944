#!/usr/bin/env python3
"""Two related synthetic genomes (seeded): a random genome A with copies of
repeat families (ten elements of 1-5 kb, each eight times, 1% apart, as
insertion sequences and rRNA operons are), and its relative B, rebuilt from
A's blocks (10-200 kb) in a shuffled order, a fifth of them
reverse-complemented, with substitutions, small insertions and deletions, and
novel segments between blocks.

  make_genome_pair.py LENGTH A.fa B.fa [SUBSTITUTION [INDEL]]
      (defaults: 0.02 substitutions, 0.001 indels of 1-6 nt per position)
"""
import random
import sys

PAIR = str.maketrans('ACGT', 'TGCA')


def mutate(s, sub, indel, rng):
    out = []
    i = 0
    n = len(s)
    while i < n:
        r = rng.random()
        if r < indel / 2:
            out.append(''.join(rng.choice('ACGT') for _ in range(rng.randint(1, 6))))
        elif r < indel:
            i += rng.randint(1, 6)
            continue
        c = s[i]
        if rng.random() < sub:
            c = rng.choice([b for b in 'ACGT' if b != c])
        out.append(c)
        i += 1
    return ''.join(out)


def main():
    length = int(sys.argv[1])
    sub = float(sys.argv[4]) if len(sys.argv) > 4 else 0.02
    indel = float(sys.argv[5]) if len(sys.argv) > 5 else 0.001
    rng = random.Random(55)
    a = list(''.join(rng.choice('ACGT') for _ in range(length)))
    for _ in range(10):
        element = ''.join(rng.choice('ACGT') for _ in range(rng.randint(1000, 5000)))
        for _ in range(8):
            at = rng.randrange(length - len(element))
            copy = mutate(element, 0.01, 0, rng)
            if rng.random() < 0.5:
                copy = copy.translate(PAIR)[::-1]
            a[at:at + len(copy)] = copy
    a = ''.join(a)
    blocks = []
    i = 0
    while i < length:
        size = rng.randint(10000, 200000)
        blocks.append(a[i:i + size])
        i += size
    rng.shuffle(blocks)
    b = []
    for block in blocks:
        if rng.random() < 0.2:
            block = block.translate(PAIR)[::-1]
        b.append(mutate(block, sub, indel, rng))
        b.append(''.join(rng.choice('ACGT') for _ in range(rng.randint(0, 2000))))
    for path, name, seq in ((sys.argv[2], 'A', a), (sys.argv[3], 'B', ''.join(b))):
        with open(path, 'w') as f:
            f.write('>%s\n' % name)
            for k in range(0, len(seq), 80):
                f.write(seq[k:k + 80] + '\n')


main()
