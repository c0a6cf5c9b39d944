#!/usr/bin/env python3
"""Recall of a reference search's query-target pairs by other searches.

    pair_recall.py TRUTH.m8 NAME=RESULT.m8 ... [--evalue E] [--strong E]

Every file is a BLAST-tab table (query, target, ..., e-value in column 11).
A pair counts once, with its best e-value. The reference pairs are those of
TRUTH at e-value <= --evalue (default 1e-3); a search finds a pair when it
lists it at e-value <= --evalue. Printed per search: its pairs, the share of
the reference pairs it finds, that share among the clear reference pairs
(e-value <= --strong, default 1e-10), and its pairs the reference lacks.
"""
import argparse
import sys


def pairs(path, evalue):
    best = {}
    with open(path) as f:
        for line in f:
            col = line.rstrip("\n").split("\t")
            if len(col) < 11:
                continue
            e = float(col[10])
            if e > evalue:
                continue
            key = (col[0], col[1])
            if key not in best or e < best[key]:
                best[key] = e
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("truth")
    ap.add_argument("results", nargs="+", metavar="NAME=RESULT")
    ap.add_argument("--evalue", type=float, default=1e-3)
    ap.add_argument("--strong", type=float, default=1e-10)
    args = ap.parse_args()
    truth = pairs(args.truth, args.evalue)
    strong = {k for k, e in truth.items() if e <= args.strong}
    if not truth:
        sys.exit("no reference pairs in " + args.truth)
    print(f"reference: {len(truth)} pairs at e <= {args.evalue:g}, "
          f"{len(strong)} at e <= {args.strong:g}")
    for item in args.results:
        name, sep, path = item.partition("=")
        if not sep:
            sys.exit("expected NAME=RESULT, got " + item)
        found = pairs(path, args.evalue)
        hit = sum(1 for k in truth if k in found)
        hit_strong = sum(1 for k in strong if k in found)
        extra = sum(1 for k in found if k not in truth)
        print(f"{name:<28} {len(found):8d} pairs  recall {hit / len(truth):.3f}  "
              f"clear {hit_strong / max(len(strong), 1):.3f}  not in reference {extra}")


if __name__ == "__main__":
    main()
