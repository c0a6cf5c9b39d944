#!/usr/bin/env python3
"""Planted nucleotide answers that cross the ends of a search's pieces.

  pieces.py make
      writes (seed fixed) ref.fa: "ref", 40,000 nt; reads.fa: reads of ref
      across every 10 kb boundary and the piece ends of the default overlap,
      both strands, each with a 3 nt gap; mut.fa: "mut_fw", a 3% mutated copy
      of ref (substitutions and two 2 nt gaps), and "mut_rc", its reverse
      complement; exact.fa: gapless reads of 180 and 600 nt at the same places;
      ends.fa: reads of 150-3000 nt with substitutions and a gap near one end. A read
      is named r<i>_<start>_<end>_<strand>, its 1-based span on ref.
  pieces.py reads TABLE [FILE [TARGET]]
      TABLE (BLAST tab: query target pident alnlen mismatch gapopen qstart qend
      tstart tend ...) places every read of reads.fa once: one line on ref, on
      its strand, over its planted span, and that line covers the whole read
      and its target span within 5 nt of the planted one. FILE: the reads
      (reads.fa); TARGET: the name of their target (ref).
  pieces.py genomes TABLE [swap]
      mut_fw and mut_rc each aligned once with ref over the whole genome (swap:
      ref is the query side); mut_rc on the minus strand.
  pieces.py far
      writes far.fa: "far", 80,000 random nt (longer than a piece of 65,535);
      contig.fa: "contig", far 20,001..62,900 with 9% substitutions and 1%
      indels of 1-10 nt (the diagonal drifts: the aligner's band ends some
      alignments inside the homology); cross.fa: reads of 4,000 nt of far
      with 4% substitutions across the piece starts of 10,000 (9,701) and of
      65,535 (65,236), and of 250 nt with 8% (e-values above 0) across those
      starts and ends, named as in reads.fa; across.fa: regions of far
      8,001..12,000 at 2-10% substitutions across the piece start of 10,000,
      alone and followed by another, exact region of far on the piece before
      or after (a<i>_<percent>_alone|before|after).
  pieces.py twice TABLE COLUMNS
      no two lines of TABLE (COLUMNS as for ends) of one query, target and
      strand share more than 64 query letters on diagonals within 64 of each
      other: one alignment written twice.
  pieces.py across TABLE
      every region of across.fa has one line on far, from its first letter
      (target 8,001) to its last (to within 10 nt where a random tail follows).
  pieces.py ends TABLE QLEN TLEN COLUMNS
      no line of TABLE (query, target, then qstart qend tstart tend at the
      0-based COLUMNS, e.g. 6,7,8,9) starts or ends at the start or end of a
      piece of 10,000 (overlap 300) inside its sequences (QLEN, TLEN long).
"""
import random
import sys

PAIR = str.maketrans('ACGT', 'TGCA')
SLACK = 5
GENOME = 40000


def rc(s):
    return s.translate(PAIR)[::-1]


def write(path, recs):
    with open(path, 'w') as f:
        for n, s in recs:
            f.write('>%s\n%s\n' % (n, s))


def read_names(path):
    return [l[1:].split()[0] for l in open(path) if l.startswith('>')]


def make():
    rng = random.Random(51)
    ref = ''.join(rng.choice('ACGT') for _ in range(GENOME))
    write('ref.fa', [('ref', ref)])
    reads = []
    # The old cut points, and the piece ends and starts of pieces of 10,000
    # that overlap by 300 (steps of 9,700).
    centres = sorted({10000 * k for k in (1, 2, 3)} | {9700 * k + 10000 for k in (0, 1, 2, 3)} |
                     {9700 * k for k in (1, 2, 3, 4)})
    for c in centres:
        for length, shift in ((180, -37), (900, 211)):
            start = max(0, min(GENOME - length, c - length // 2 + shift))
            end = start + length
            cut = start + length // 2 + rng.randrange(-20, 20)
            seq = ref[start:cut] + ref[cut + 3:end]
            for strand in '+-':
                name = 'r%d_%d_%d_%s' % (len(reads), start + 1, end, 'plus' if strand == '+' else 'minus')
                reads.append((name, seq if strand == '+' else rc(seq)))
    write('reads.fa', reads)
    exact = []
    for c in centres:
        for length, shift in ((180, 0), (600, 130)):
            start = c - length // 2 + shift
            seq = ref[start:start + length]
            for strand in '+-':
                name = 'r%d_%d_%d_%s' % (len(exact), start + 1, start + length, 'plus' if strand == '+' else 'minus')
                exact.append((name, seq if strand == '+' else rc(seq)))
    write('exact.fa', exact)
    mut = list(ref)
    for i in range(len(mut)):
        if rng.random() < 0.03:
            mut[i] = rng.choice([b for b in 'ACGT' if b != mut[i]])
    mut = ''.join(mut)
    mut = mut[:15000] + mut[15002:26000] + 'GA' + mut[26000:]
    write('mut.fa', [('mut_fw', mut), ('mut_rc', rc(mut))])
    # Reads of 150 to 3,000 nt with 1% substitutions and a 2 nt gap near one
    # end, across the piece ends: whole they align with the gap, on one
    # diagonal only most of them does.
    rng = random.Random(55)
    ends = []
    for c in centres:
        for length in (150, 1200, 3000):
            start = max(0, min(GENOME - length, c - rng.randrange(20, length - 20)))
            seq = list(ref[start:start + length])
            # substitutions in the middle fifths only: the gap's end stays
            # worth extending over
            for i in rng.sample(range(length // 5, length - length // 5), length // 100):
                seq[i] = rng.choice([b for b in 'ACGT' if b != seq[i]])
            cut = length // 10 if rng.random() < 0.5 else length - length // 10
            seq = ''.join(seq[:cut] + seq[cut + 2:])
            for strand in '+-':
                name = 'r%d_%d_%d_%s' % (len(ends), start + 1, start + length, 'plus' if strand == '+' else 'minus')
                ends.append((name, seq if strand == '+' else rc(seq)))
    write('ends.fa', ends)


def mutate(seq, sub, indel, longest, rng):
    out = []
    i = 0
    while i < len(seq):
        r = rng.random()
        if r < indel / 2:
            out.append(''.join(rng.choice('ACGT') for _ in range(rng.randint(1, longest))))
        elif r < indel:
            i += rng.randint(1, longest)
            continue
        c = seq[i]
        if rng.random() < sub:
            c = rng.choice([b for b in 'ACGT' if b != c])
        out.append(c)
        i += 1
    return ''.join(out)


def make_far():
    rng = random.Random(7)
    far = ''.join(rng.choice('ACGT') for _ in range(80000))
    write('far.fa', [('far', far)])
    write('contig.fa', [('contig', mutate(far[20000:62900], 0.09, 0.01, 10, rng))])
    rng = random.Random(55)
    reads = []
    for start, length, sub in ((8000, 4000, 0.04), (9000, 4000, 0.04), (63500, 4000, 0.04), (64500, 4000, 0.04),
                               (9600, 250, 0.08), (9880, 250, 0.08), (65150, 250, 0.08), (65420, 250, 0.08)):
        # exact ends, so that a local alignment reaches them
        seq = far[start:start + 10] + mutate(far[start + 10:start + length - 10], sub, 0, 1, rng) + \
            far[start + length - 10:start + length]
        name = 'r%d_%d_%d_plus' % (len(reads), start + 1, start + length)
        reads.append((name, seq))
    write('cross.fa', reads)
    # Regions of far 8,001..12,000 (across the piece start at 9,701) at 2-10%
    # substitutions, exact at both ends: alone, and followed by 50 random nt
    # and an exact 4 kb region of the piece before (2,001..6,000) or of the
    # next piece (14,001..18,000). A piece's one alignment with the query goes
    # to that exact region, so the region is found only on the other piece,
    # up to its piece end or from its piece start.
    rng = random.Random(3)
    regions = []
    for i in range(15):
        sub = 0.02 * (1 + i % 5)
        seq = far[8000:8010] + mutate(far[8010:11990], sub, 0, 1, rng) + far[11990:12000]
        for kind, other in (('alone', ''), ('before', far[2000:6000]), ('after', far[14000:18000])):
            tail = ''.join(rng.choice('ACGT') for _ in range(50)) + other if other else ''
            regions.append(('a%d_%d_%s' % (i, round(100 * sub), kind), seq + tail))
    write('across.fa', regions)


def piece_ends(length, size=10000, step=9700):
    """1-based starts and ends of the pieces inside a sequence of length."""
    starts, ends = set(), set()
    for s in range(0, length, step):
        if s > 0:
            starts.add(s + 1)
        if s + size < length:
            ends.add(s + size)
        if s + size >= length:
            break
    return starts, ends


def check_ends(table, qlen, tlen, columns):
    faults = []
    cols = [int(c) for c in columns.split(',')]
    qs_, qe_ = piece_ends(qlen)
    ts_, te_ = piece_ends(tlen)
    for line in open(table):
        c = line.rstrip('\n').split('\t')
        q0, q1, t0, t1 = (int(c[k]) for k in cols)
        q0, q1 = min(q0, q1), max(q0, q1)
        t0, t1 = min(t0, t1), max(t0, t1)
        if q0 in qs_ or q1 in qe_ or t0 in ts_ or t1 in te_:
            faults.append('ends at a piece end: ' + line.strip())
    return faults


def check_twice(table, columns):
    """No two lines of one query, target and strand share more than a band
    (64) of query letters on diagonals within the band of each other (the
    target positions of the shared stretch's middle, taken along each line
    from its ends)."""
    faults = []
    cols = [int(c) for c in columns.split(',')]
    lines = {}
    for line in open(table):
        c = line.rstrip('\n').split('\t')
        q0, q1, t0, t1 = (int(c[k]) for k in cols)
        lines.setdefault((c[0], c[1], q0 > q1), []).append((min(q0, q1), max(q0, q1), q0, q1, t0, t1))

    def target_at(h, q):
        _, _, q0, q1, t0, t1 = h
        return t0 + (t1 - t0) * abs(q - q0) / max(1, abs(q1 - q0))

    for key, hits in lines.items():
        for i, a in enumerate(hits):
            for b in hits[i + 1:]:
                lo, hi = max(a[0], b[0]), min(a[1], b[1])
                middle = (lo + hi) // 2
                if hi - lo + 1 > 64 and abs(target_at(a, middle) - target_at(b, middle)) <= 64:
                    faults.append('%s: written twice: %s %s' % (key[0], a[2:], b[2:]))
    return faults


def rows(path):
    out = []
    for line in open(path):
        c = line.rstrip('\n').split('\t')
        out.append((c[0], c[1], int(c[6]), int(c[7]), int(c[8]), int(c[9])))
    return out


def near(a, b):
    return abs(a - b) <= SLACK


def check_reads(table, path, target='ref'):
    faults = []
    seen = {}
    for q, t, qs, qe, ts, te in rows(table):
        seen.setdefault(q, []).append((t, qs, qe, ts, te))
    lengths = {}
    name = None
    for line in open(path):
        if line.startswith('>'):
            name = line[1:].strip()
        else:
            lengths[name] = len(line.strip())
    for name in read_names(path):
        _, start, end, strand = name.split('_')
        start, end, n = int(start), int(end), lengths[name]
        # Lines of other places (a chance match of a few dozen nt) are no
        # fault; two lines of the planted place are.
        hits = [h for h in seen.get(name, []) if h[0] == target and (h[1] > h[2]) == (strand == 'minus') and
                min(h[3], h[4]) <= end and max(h[3], h[4]) >= start]
        if len(hits) != 1:
            faults.append('%s: %d lines %s' % (name, len(hits), hits))
            continue
        t, qs, qe, ts, te = hits[0]
        want = (1, n, start, end) if strand == 'plus' else (n, 1, start, end)
        if t != target or not (near(qs, want[0]) and near(qe, want[1]) and
                              near(min(ts, te), start) and near(max(ts, te), end)):
            faults.append('%s: %s %d %d %d %d' % (name, t, qs, qe, ts, te))
    return faults


def check_genomes(table, swap):
    faults = []
    hits = {}
    for q, t, qs, qe, ts, te in rows(table):
        key = (t, q) if swap else (q, t)
        hits.setdefault(key, []).append((qs, qe, ts, te))
    lengths = {'mut_fw': GENOME, 'mut_rc': GENOME}
    for mut in ('mut_fw', 'mut_rc'):
        got = hits.get((mut, 'ref'), [])
        if len(got) != 1:
            faults.append('%s: %d lines %s' % (mut, len(got), got))
            continue
        qs, qe, ts, te = got[0]
        spans = [(qs, qe), (ts, te)]
        mspan, rspan = (spans[1], spans[0]) if swap else (spans[0], spans[1])
        whole = (near(min(mspan), 1) and near(max(mspan), lengths[mut]) and near(min(rspan), 1) and
                 near(max(rspan), GENOME))
        reverse = (mspan[0] > mspan[1]) != (rspan[0] > rspan[1])
        if not whole or reverse != (mut == 'mut_rc'):
            faults.append('%s: %d %d %d %d' % (mut, qs, qe, ts, te))
    return faults


def check_across(table):
    """Every region of across.fa has one line on far 8,001..12,000, which
    starts where the region starts and, for a region alone, ends where it
    ends (else within 2 SLACK of it: chance matches in the random tail)."""
    faults = []
    lines = {}
    for q, t, qs, qe, ts, te in rows(table):
        if t == 'far' and ts <= 12000 and te >= 8001:
            lines.setdefault(q, []).append((qs, qe, ts, te))
    for name in read_names('across.fa'):
        got = lines.get(name, [])
        if len(got) != 1:
            faults.append('%s: %d lines %s' % (name, len(got), got))
            continue
        qs, qe, ts, te = got[0]
        slack = 0 if name.endswith('alone') else 2 * SLACK
        if (qs, ts) != (1, 8001) or abs(qe - 4000) > slack or abs(te - 12000) > slack:
            faults.append('%s: %d %d %d %d' % (name, qs, qe, ts, te))
    return faults


def main():
    if sys.argv[1] == 'make':
        make()
        return 0
    if sys.argv[1] == 'far':
        make_far()
        return 0
    if sys.argv[1] == 'ends':
        faults = check_ends(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    elif sys.argv[1] == 'twice':
        faults = check_twice(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == 'across':
        faults = check_across(sys.argv[2])
    elif sys.argv[1] == 'reads':
        faults = check_reads(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else 'reads.fa', *sys.argv[4:5])
    else:
        faults = check_genomes(sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == 'swap')
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
