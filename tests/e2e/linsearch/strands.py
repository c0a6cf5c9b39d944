#!/usr/bin/env python3
"""Planted reads for the strand table of strands.sh.

  strands.py make           genomes.fa (8, 25 and 40 kb), reads.fa and want.tsv
                            (read, genome, first, last, strand: the read's
                            1-based span on the genome). Reads of 100-300 nt on
                            both strands, with insertions, deletions, both or
                            neither and some with 1% substitutions; each lies
                            inside one 10 kb piece, in first and later pieces.
                            copies.fa: long exact copies of g8k and g25k
                            with a 40 nt copy of another part on the other
                            strand.
  strands.py place TABLE    TABLE (query,target,qstart,qend,tstart,tend,cigar):
                            every read's first line names its genome and its
                            span within 3 nt at each end, on its strand in the
                            convention of search: a minus-strand read runs
                            backwards on the query (qstart > qend), never on
                            the target; a planted gap shows in the CIGAR.
  strands.py same A B       the first line of every read in A equals its first
                            line in B in every column but the CIGAR, the
                            e-value and the bits (the last two); the CIGARs
                            hold the same columns of each kind (a gap in a
                            run of equal letters may sit at either end of it).
  strands.py codons TABLE   TABLE (query,target,qstart,qend,tstart,tend,cigar)
                            of a translated search: every read has a line on
                            its genome inside its span, all run lengths count
                            whole codons.
"""
import random
import re
import sys

PIECE = 10000
PAIR = str.maketrans('ACGT', 'TGCA')


def rc(s):
    return s.translate(PAIR)[::-1]


def make():
    rng = random.Random(51)
    genomes = [('g8k', 8000), ('g25k', 25000), ('g40k', 40000)]
    seqs = {n: ''.join(rng.choice('ACGT') for _ in range(size)) for n, size in genomes}
    with open('genomes.fa', 'w') as f:
        for n, _ in genomes:
            f.write('>%s\n%s\n' % (n, seqs[n]))
    kinds = ('ins', 'del', 'both', 'none')
    reads = []
    for name, size in genomes:
        for piece in range((size + PIECE - 1) // PIECE):
            top = min(size, (piece + 1) * PIECE)
            for k, kind in enumerate(kinds):
                for strand in '+-':
                    length = rng.randint(100, 300)
                    start = rng.randint(piece * PIECE + 20, top - length - 20)
                    reads.append((name, start, length, strand, kind, k % 2 == 0))
    with open('reads.fa', 'w') as f, open('want.tsv', 'w') as w:
        for i, (name, start, length, strand, kind, errors) in enumerate(reads):
            s = list(seqs[name][start:start + length])
            if errors:
                for _ in range(length // 100):
                    p = rng.randint(30, length - 30)
                    s[p] = rng.choice([c for c in 'ACGT' if c != s[p]])
            # Gaps well inside the read, of 1 to 3 bases: an alignment keeps
            # its whole span. An insertion and a deletion of one size would
            # leave the read's ends on one diagonal, where the ungapped step
            # takes it whole: the deletion is one base longer.
            inserted = rng.randint(1, 2)
            if kind in ('ins', 'both'):
                p = length // 3
                s[p:p] = list('GATC'[:inserted])
            if kind in ('del', 'both'):
                p = 2 * length // 3
                del s[p:p + (inserted + 1 if kind == 'both' else rng.randint(1, 3))]
            r = ''.join(s)
            read = 'r%03d_%s' % (i, kind)
            f.write('>%s\n%s\n' % (read, r if strand == '+' else rc(r)))
            w.write('%s\t%s\t%d\t%d\t%s\n' % (read, name, start + 1, start + length, strand))
    # Long exact copies with a short copy of another part on the other
    # strand: 5 kb of g8k reversed and 40 nt forward, the mirror image, and
    # 12 kb of g25k (a query of two pieces) reversed with 40 nt forward.
    g8, g25 = seqs['g8k'], seqs['g25k']
    with open('copies.fa', 'w') as f:
        for name, seq in (('c5k_minus', rc(g8[1000:6000]) + g8[7500:7540]),
                          ('c5k_plus', g8[1000:6000] + rc(g8[7000:7040])),
                          ('c12k_minus', rc(g25[2000:14000]) + g25[20000:20040])):
            f.write('>%s\n%s\n' % (name, seq))


def want():
    rows = {}
    for line in open('want.tsv'):
        read, genome, first, last, strand = line.split()
        rows[read] = (genome, int(first), int(last), strand)
    return rows


def lines(table):
    out = {}
    for line in open(table):
        cols = line.rstrip('\n').split('\t')
        out.setdefault(cols[0], []).append(cols)
    return out


def place(table):
    bad = []
    got = lines(table)
    for read, (genome, first, last, strand) in sorted(want().items()):
        if read not in got:
            bad.append('%s: no line' % read)
            continue
        cols = got[read][0]
        q1, q2, t1, t2 = (int(c) for c in cols[2:6])
        ok = cols[1] == genome and t1 <= t2 and abs(t1 - first) <= 3 and abs(t2 - last) <= 3
        ok = ok and (q1 > q2) == (strand == '-')
        if not read.endswith('_none'):
            ok = ok and re.search('[ID]', cols[6]) is not None
        if not ok:
            bad.append('%s (%s %d-%d %s): %s' % (read, genome, first, last, strand, ' '.join(cols[1:])))
    report(table, bad)


def columns(cigar):
    count = dict(M=0, I=0, D=0)
    for n, op in re.findall('([0-9]+)([MID])', cigar):
        count[op] += int(n)
    return count


def same(a, b):
    first_a = {r: ls[0] for r, ls in lines(a).items()}
    first_b = {r: ls[0] for r, ls in lines(b).items()}
    bad = []
    for read in sorted(set(first_a) | set(first_b)):
        x, y = first_a.get(read), first_b.get(read)
        if x is None or y is None or x[:6] + x[7:-2] != y[:6] + y[7:-2] or columns(x[6]) != columns(y[6]):
            bad.append('%s: %s | %s' % (read, x and ' '.join(x), y and ' '.join(y)))
    report('%s against %s' % (a, b), bad)


def codons(table):
    bad = []
    got = lines(table)
    for read, (genome, first, last, strand) in sorted(want().items()):
        inside = False
        for cols in got.get(read, []):
            t1, t2 = sorted(int(c) for c in cols[4:6])
            if any(int(n) % 3 for n in re.findall('[0-9]+', cols[6])):
                bad.append('%s: runs not in codons: %s' % (read, cols[6]))
            inside = inside or (cols[1] == genome and first - 3 <= t1 and t2 <= last + 3)
        if not inside:
            bad.append('%s (%s %d-%d): no line inside its span' % (read, genome, first, last))
    report(table, bad)


def report(what, bad):
    if bad:
        print('%s: %d wrong\n%s' % (what, len(bad), '\n'.join(bad[:20])))
        sys.exit(1)


if __name__ == '__main__':
    cmd = sys.argv[1]
    if cmd == 'make':
        make()
    elif cmd == 'place':
        place(sys.argv[2])
    elif cmd == 'same':
        same(sys.argv[2], sys.argv[3])
    elif cmd == 'codons':
        codons(sys.argv[2])
    else:
        sys.exit('unknown command ' + cmd)
