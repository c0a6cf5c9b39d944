#!/usr/bin/env python3
"""Generate the score-per-column precision tables used by rescorediagonal --filter-hits.

Run once from the repository root:  python3 scripts/data/calibrate_precision.py [SOURCE_DIR]
SOURCE_DIR defaults to ../shared/data/matrices (it holds the public-domain BLOSUM62
joint frequencies).  The outputs are committed, so the build never runs this script;
it documents how the tables were made and regenerates them byte for byte (fixed seed).

Outputs:
  data/CovSeqidQscPercMinDiag.lib           coverage of query and target (--cov-mode 0)
  data/CovSeqidQscPercMinDiagTargetCov.lib  coverage of the target only (other modes)

Each line: coverage threshold (0.0 .. 0.9, "%.1f"), identity threshold (0.30 .. 0.95,
"%.2f"), a score-per-column cut-off ("%.1f", descending in steps of 0.1 down to 0.1) and
the fraction of true pairs whose ungapped diagonal score per column reaches that cut-off
("%.5f", ascending).  A pair's lines start at the first cut-off that keeps 95 % of its
pairs and end at 0.1 or at the first cut-off that keeps all of them.

Method: for every (coverage c, identity t) grid pair, simulate PAIRS homologous pairs
that pass the thresholds, in the ungapped setting rescorediagonal works in (the
candidates of the linear-time clustering are near-identical pairs on one diagonal): a
core of identity drawn in [t, t + 0.05) (pairs just at the identity threshold are the
hardest to keep), substitutions drawn from the BLOSUM62 target frequencies
(conditional on the original residue, identity excluded), no indels, wrapped in
unrelated flanks so that the core covers a fraction drawn in [c, 1] of the target and,
for the first table, of the query too (the second table draws the query coverage in
[0.1, 1]).  rescorediagonal scores such a pair along the core's diagonal: the best
local ungapped score S (half-bit BLOSUM62, as the aligner rounds it) divided by the
length n of the whole diagonal overlap, so unrelated flanks on the diagonal lower
S / n.  The fraction column is the share of pairs with S / n at or above the cut-off.

Level: the simulation gives the shape of each pair's curve but not its level (real
homologous pairs carry indels and flanks the model does not have).  Four reference
points of measured pairs fix the cut-off that keeps 99 %: coverage 0.0 / identity 0.30
gives 0.2, 0.0 / 0.70 gives 1.2, 0.8 / 0.90 gives 2.4 and 0.9 / 0.95 gives 4.5.  Each
reference pair's scores are scaled so that its cut-off lands there; every other pair
is scaled by the inverse-distance weighted (in coverage and identity) geometric mean
of the four factors.  Both tables use the factors of the first.  The script checks
the four cut-offs of the first table before it writes anything.
"""
import math
import os
import random
import sys

LETTERS = 'ACDEFGHIKLMNPQRSTVWY'  # code order of the built-in matrices (X excluded)
PAIRS = 1000
SEED = 20240611
LEVEL = 0.99  # the fraction rescorediagonal asks for
# (coverage, identity, cut-off that keeps LEVEL of the pairs)
REFERENCE = [(0.0, 0.30, 0.2), (0.0, 0.70, 1.2), (0.8, 0.90, 2.4), (0.9, 0.95, 4.5)]


def read_joint(path):
    rows = {}
    header = None
    with open(path) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            parts = line.rstrip('\n').split('\t')
            if header is None:
                header = [p for p in parts if p]
                continue
            rows[parts[0]] = [float(x) for x in parts[1:]]
    return {(a, b): rows[a][j] for a in header for j, b in enumerate(header)}


def half_bit_scores(q):
    p = {a: sum(q[(a, b)] for b in LETTERS) for a in LETTERS}
    s = {}
    for a in LETTERS:
        for b in LETTERS:
            v = 2.0 * math.log2(q[(a, b)] / (p[a] * p[b]))
            s[(a, b)] = int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)
    return p, s


def sampler(weights, rng):
    items = list(weights)
    total = sum(weights[i] for i in items)
    cum = []
    acc = 0.0
    for i in items:
        acc += weights[i] / total
        cum.append(acc)

    def draw():
        u = rng.random()
        lo, hi = 0, len(cum) - 1
        while lo < hi:
            mid = (lo + hi) // 2
            if cum[mid] < u:
                lo = mid + 1
            else:
                hi = mid
        return items[lo]
    return draw


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join('..', 'shared', 'data', 'matrices')
    q = read_joint(os.path.join(src, 'blosum62_joint_probabilities.tsv'))
    p, score = half_bit_scores(q)
    rng = random.Random(SEED)
    background = sampler(p, rng)
    mutate = {a: sampler({b: q[(a, b)] for b in LETTERS if b != a}, rng) for a in LETTERS}
    idx = {a: i for i, a in enumerate(LETTERS)}
    table = [[score[(a, b)] for b in LETTERS] for a in LETTERS]

    def one_pair(c, t, both):
        core = rng.randint(40, 400)
        ident = rng.uniform(t, min(t + 0.05, 1.0))
        tcov = rng.uniform(max(c, 0.05), 1.0)
        qcov = rng.uniform(max(c, 0.05), 1.0) if both else rng.uniform(0.1, 1.0)
        qlen = int(round(core / qcov))
        tlen = int(round(core / tcov))
        qleft = rng.randint(0, qlen - core)
        tleft = rng.randint(0, tlen - core)
        qseq = [idx[background()] for _ in range(qlen)]
        tseq = [idx[background()] for _ in range(tlen)]
        for k in range(core):
            a = qseq[qleft + k]
            tseq[tleft + k] = a if rng.random() < ident else idx[mutate[LETTERS[a]]()]
        d = qleft - tleft
        if d >= 0:
            n = min(tlen, qlen - d)
            qs, ts = d, 0
        else:
            n = min(qlen, tlen + d)
            qs, ts = 0, -d
        s = best = 0
        for k in range(n):
            s += table[qseq[qs + k]][tseq[ts + k]]
            if s < 0:
                s = 0
            if s > best:
                best = s
        return best / n

    grid = [(ci / 10.0, 0.30 + 0.05 * ti) for ci in range(10) for ti in range(14)]
    outputs = [('data/CovSeqidQscPercMinDiag.lib', True),
               ('data/CovSeqidQscPercMinDiagTargetCov.lib', False)]
    samples = {both: {ct: sorted(one_pair(ct[0], ct[1], both) for _ in range(PAIRS)) for ct in grid}
               for _, both in outputs}

    # the LEVEL cut-off is floor(10 * x[k]) / 10 with k pairs allowed below it;
    # a factor that puts x[k] in the middle of the reference's 0.1 step lands it there
    below = int(round(PAIRS * (1.0 - LEVEL)))
    logs = []
    for c, t, cut in REFERENCE:
        x = samples[True][min(grid, key=lambda g: abs(g[0] - c) + abs(g[1] - t))]
        logs.append((c, t, math.log((cut + 0.05) / x[below])))

    def factor(c, t):
        num = den = 0.0
        for rc, rt, lg in logs:
            d2 = (c - rc) ** 2 + (t - rt) ** 2
            if d2 < 1e-12:
                return math.exp(lg)
            num += lg / d2
            den += 1.0 / d2
        return math.exp(num / den)

    tables = []
    for name, both in outputs:
        lines = []
        for c, t in grid:
            f = factor(c, t)
            x = [v * f for v in samples[both][(c, t)]]
            top = int(math.ceil(x[-1] * 10))
            started = False
            for k in range(top, 0, -1):
                cut = k / 10.0
                kept = sum(1 for v in x if v >= cut - 1e-12) / PAIRS
                if not started and kept < 0.95:
                    continue
                started = True
                lines.append('%.1f %.2f %.1f %.5f\n' % (c, t, cut, kept))
                if kept >= 1.0:
                    break
        tables.append((name, lines))

    for c, t, cut in REFERENCE:
        got = next(float(l.split()[2]) for l in tables[0][1]
                   if l.startswith('%.1f %.2f ' % (c, t)) and float(l.split()[3]) >= LEVEL)
        if abs(got - cut) > 1e-9:
            sys.exit('reference %.1f / %.2f: cut-off %.1f instead of %.1f' % (c, t, got, cut))
    for name, lines in tables:
        with open(name, 'w') as f:
            f.writelines(lines)
        print(name, len(lines), 'lines', sum(len(l) for l in lines), 'bytes')

if __name__ == '__main__':
    main()
