#!/usr/bin/env python3
"""ROC1-style homology-search sensitivity on the SCOPe 40% set.

For each query: walk its hits in rank order (best first), count the hits of the
same superfamily (true positives, self excluded) until the first hit of a
different fold (false positive); hits of the same fold but another superfamily
are ignored. Divide by the number of other members of the query's superfamily
and average over all queries that have at least one such member (a query with
no hit scores 0).

  roc1.py LABELS --quelmo ALN SEQDB   alignment result database of an
                                      all-against-all search of SEQDB
  roc1.py LABELS --tab HITS           tab-separated query, target, ..., with
                                      e-value in column 11 and bit score in 12
                                      (BLAST -outfmt 6)
  ... --queries FASTA                 average only over the queries of FASTA
                                      (a search of a subset against all)
"""
import collections
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e", "pipeline"))
import dbtool  # noqa: E402


def read_labels(path):
    sf, fold = {}, {}
    with open(path) as f:
        next(f)
        for line in f:
            sid, _, _, fo, s, _ = line.rstrip("\n").split("\t")
            sf[sid], fold[sid] = s, fo
    return sf, fold


def quelmo_hits(aln, seqdb):
    names = {}
    with open(seqdb + ".lookup") as f:
        for line in f:
            key, name = line.split("\t")[:2]
            names[int(key)] = name
    ranked = {}
    for q, text in dbtool.entries(aln).items():
        ranked[names[q]] = [names[int(line.split("\t", 1)[0])] for line in text.splitlines()]
    return ranked


def tab_hits(path):
    rows = collections.defaultdict(list)
    with open(path) as f:
        for n, line in enumerate(f):
            c = line.rstrip("\n").split("\t")
            rows[c[0]].append((float(c[10]), -float(c[11]), n, c[1]))
    ranked = {}
    for q, hits in rows.items():
        seen, order = set(), []
        for _, _, _, t in sorted(hits):
            if t not in seen:  # BLAST may list several HSPs of one target
                seen.add(t)
                order.append(t)
        ranked[q] = order
    return ranked


def fasta_names(path):
    with open(path) as f:
        return {line[1:].split()[0] for line in f if line.startswith(">")}


def sensitivity(sf, fold, ranked, searched=None):
    size = collections.Counter(sf.values())
    total, queries = 0.0, 0
    for q in sf:
        if searched is not None and q not in searched:
            continue
        others = size[sf[q]] - 1
        if others == 0:
            continue
        tp = 0
        for t in ranked.get(q, ()):
            if t == q:
                continue
            if sf.get(t) == sf[q]:
                tp += 1
            elif fold.get(t) != fold[q]:
                break
        total += tp / others
        queries += 1
    return total / queries, queries


def main(argv):
    searched = None
    if len(argv) >= 5 and argv[-2] == "--queries":
        searched = fasta_names(argv[-1])
        argv = argv[:-2]
    if len(argv) == 5 and argv[2] == "--quelmo":
        ranked = quelmo_hits(argv[3], argv[4])
    elif len(argv) == 4 and argv[2] == "--tab":
        ranked = tab_hits(argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    sf, fold = read_labels(argv[1])
    value, queries = sensitivity(sf, fold, ranked, searched)
    print("%.3f\t%d queries" % (value, queries))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
