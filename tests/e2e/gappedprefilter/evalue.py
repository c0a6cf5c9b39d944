#!/usr/bin/env python3
"""E-values of exhaustive prefilter hits, computed apart from quelmo.

  evalue.py DUMP QUERY_INDEX TARGET_INDEX

DUMP is a prefilter result as dump_result prints it ("== query key", then
"target TAB score TAB 0" lines). The index files give the residue counts (entry
length minus the newline and the NUL). Prints per hit
"query target score query_length target_length evalue" with the e-value of
BLOSUM62 with gaps 11/1:
  K exp(-lambda S) area(S, m, n)
m being the query's length and n the residue total of the target database,
area the corrected search area (the expected product of the lengths left over
by an alignment whose lengths in the two sequences are bivariate normal).
"""
import math
import sys

# lambda, K, a, b, alpha, beta, sigma, tau (the same in both sequences)
LAMBDA, K = 0.2735986503709733, 0.044620920658722245
A, B = 1.5938724404943874, -19.959867650284412
ALPHA, BETA = 30.455610143099914, -622.2868462891589
SIGMA, TAU = 29.602444874818868, -601.8108798504138


def cdf(z):
    return 0.5 * math.erfc(-z / math.sqrt(2.0))


def pdf(z):
    return math.exp(-0.5 * z * z) / math.sqrt(2.0 * math.pi)


def area(y, m, n):
    mu = A * y + B
    sd = math.sqrt(max(ALPHA * y + BETA, 1e-4))
    cov = SIGMA * y + TAU
    zm, zn = (m - mu) / sd, (n - mu) / sd
    em = (m - mu) * cdf(zm) + sd * pdf(zm)
    en = (n - mu) * cdf(zn) + sd * pdf(zn)
    return max(em * en + cov * cdf(zm) * cdf(zn), 0.0)


def lengths(index):
    out = {}
    for line in open(index):
        key, _, size = line.split('\t')
        out[int(key)] = int(size) - 2
    return out


def main():
    dump, qindex, tindex = sys.argv[1:4]
    qlen, tlen = lengths(qindex), lengths(tindex)
    residues = sum(tlen.values())
    query = None
    for line in open(dump):
        if line.startswith('== '):
            query = int(line.split()[1])
            continue
        target, score = (int(f) for f in line.split('\t')[:2])
        m = qlen[query]
        e = K * math.exp(-LAMBDA * score) * area(score, m, residues)
        print('%d %d %d %d %d %.17g' % (query, target, score, m, tlen[target], e))


main()
