#!/usr/bin/env python3
"""Seeded nucleotide data for the search-against-megablast benchmark, three
sets of the sizes users search most (no download needed):

  contigs   contigs.fa: about 150 contigs (5-55 kb) of a 4.6-Mb genome, and
            contig_ref.fa: its relative, rebuilt from its blocks in another
            order, a fifth inverted, each block 0.5-3% diverged
  pair      pair_a.fa, pair_b.fa: two 5.3-Mb genomes, the second rebuilt from
            the first's blocks (shuffled, a fifth inverted, each block 1-5%
            diverged, small indels, novel segments between blocks)
  reads     reads.fa: 10,000 reads of 100 nt (1% errors, both strands) of
            reads_ref.fa, a 50-kb genome

Both large genomes carry repeat families (ten elements of 1-5 kb, eight
copies each, 1% apart), as insertion sequences and rRNA operons do.

  make_nucleotide_sets.py OUTDIR [SCALE]   (SCALE multiplies every length; default 1)
"""
import os
import random
import sys

PAIR = str.maketrans('ACGT', 'TGCA')
LETTERS = bytes.maketrans(bytes(range(256)), b'ACGT' * 64)


def random_dna(rng, n):
    return rng.randbytes(n).translate(LETTERS).decode()


def revcomp(s):
    return s.translate(PAIR)[::-1]


def mutate(s, sub, indel, rng):
    """Substitutions at rate sub and indels of 1-6 nt at rate indel, placed by
    geometric gaps so that a genome takes seconds, not minutes."""
    out = []
    i = 0
    n = len(s)
    rate = sub + indel
    while i < n:
        gap = int(rng.expovariate(rate)) if rate > 0 else n
        out.append(s[i:i + gap])
        i += gap
        if i >= n:
            break
        r = rng.random() * rate
        if r < sub:
            out.append(rng.choice([b for b in 'ACGT' if b != s[i]]))
            i += 1
        elif r < sub + indel / 2:
            out.append(random_dna(rng, rng.randint(1, 6)))
        else:
            i += rng.randint(1, 6)
    return ''.join(out)


def with_repeats(rng, length):
    genome = list(random_dna(rng, length))
    for _ in range(10):
        element = random_dna(rng, rng.randint(1000, 5000))
        for _ in range(8):
            at = rng.randrange(length - len(element))
            copy = mutate(element, 0.01, 0, rng)
            if rng.random() < 0.5:
                copy = revcomp(copy)
            genome[at:at + len(copy)] = copy
    return ''.join(genome)[:length]


def relative(rng, genome, sub_range, indel):
    """Blocks of 10-200 kb in a shuffled order, a fifth inverted, each with
    its own divergence drawn from sub_range, novel segments between them."""
    blocks = []
    i = 0
    while i < len(genome):
        size = rng.randint(10000, 200000)
        blocks.append(genome[i:i + size])
        i += size
    rng.shuffle(blocks)
    out = []
    for block in blocks:
        if rng.random() < 0.2:
            block = revcomp(block)
        out.append(mutate(block, rng.uniform(*sub_range), indel, rng))
        out.append(random_dna(rng, rng.randint(0, 2000)))
    return ''.join(out)


def write(path, records):
    with open(path, 'w') as f:
        for name, seq in records:
            f.write('>%s\n' % name)
            for k in range(0, len(seq), 80):
                f.write(seq[k:k + 80] + '\n')


def contig_set(out, scale):
    rng = random.Random(65)
    genome = with_repeats(rng, int(4600000 * scale))
    write(os.path.join(out, 'contig_ref.fa'), [('ref', relative(rng, genome, (0.005, 0.03), 0.0005))])
    contigs = []
    i = 0
    while i < len(genome):
        size = rng.randint(5000, 55000)
        contigs.append(('contig_%d' % (len(contigs) + 1), genome[i:i + size]))
        # assemblies break at repeats: a few hundred letters lost between contigs
        i += size + rng.randint(0, 500)
    write(os.path.join(out, 'contigs.fa'), contigs)


def genome_pair(out, scale):
    rng = random.Random(66)
    a = with_repeats(rng, int(5300000 * scale))
    write(os.path.join(out, 'pair_a.fa'), [('pair_a', a)])
    write(os.path.join(out, 'pair_b.fa'), [('pair_b', relative(rng, a, (0.01, 0.05), 0.001))])


def read_set(out, scale):
    rng = random.Random(67)
    n = int(50000 * scale)
    ref = random_dna(rng, n)
    write(os.path.join(out, 'reads_ref.fa'), [('ref', ref)])
    reads = []
    for k in range(int(10000 * scale)):
        start = rng.randrange(n - 100)
        read = mutate(ref[start:start + 100], 0.01, 0, rng)
        reads.append(('read_%d_%d' % (k, start + 1), read if k % 2 == 0 else revcomp(read)))
    write(os.path.join(out, 'reads.fa'), reads)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    scale = float(argv[2]) if len(argv) > 2 else 1.0
    os.makedirs(out, exist_ok=True)
    contig_set(out, scale)
    genome_pair(out, scale)
    read_set(out, scale)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
