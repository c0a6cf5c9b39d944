#!/usr/bin/env python3
"""Writes a seeded target set of N proteins for search-at-scale benchmarks:
every even record is a SCOPe sequence or a mutated copy of one (10% point
mutations, the first round unmutated), every odd record a residue shuffle of a
SCOPe sequence, so every prefix of the file is half real-like, half random.
Also writes the query set: every QSTEP-th SCOPe sequence (1,000 by default).

  make_scale_db.py SCOPE.fa N OUT.fa [--queries Q.fa] [--seed 1] [--jobs 4]

The same arguments always give the same files (chunks are seeded by index,
so the job count does not change the output).
"""
import argparse
import multiprocessing
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kmermatch"))
from mutate_copies import records  # noqa: E402

ALPHABET = "ACDEFGHIKLMNPQRSTVWY"
CHUNK = 20000


def mutate(rng, seq, rate):
    s = list(seq)
    # Skip ahead geometrically: the cost follows the mutations, not the residues.
    i = int(rng.expovariate(rate)) if rate > 0 else len(s)
    while i < len(s):
        s[i] = rng.choice(ALPHABET)
        i += 1 + int(rng.expovariate(rate))
    return "".join(s)


def chunk(args):
    index, first, count, seed, rate = args
    rng = random.Random(seed * 1000003 + index)
    out = []
    n = len(RECS)
    for r in range(first, first + count):
        if r % 2 == 0:
            src = (r // 2) % n
            rnd = (r // 2) // n
            name, seq = RECS[src]
            if rnd > 0:
                seq = mutate(rng, seq, rate)
            out.append(">%s_m%d\n%s\n" % (name, rnd, seq))
        else:
            name, seq = RECS[rng.randrange(n)]
            s = list(seq)
            rng.shuffle(s)
            out.append(">shuf%d_%s\n%s\n" % (r // 2, name, "".join(s)))
    return "".join(out)


def init(recs):
    global RECS
    RECS = recs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("fasta")
    ap.add_argument("count", type=int)
    ap.add_argument("out")
    ap.add_argument("--queries")
    ap.add_argument("--query-count", type=int, default=1000)
    ap.add_argument("--rate", type=float, default=0.1)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4)
    a = ap.parse_args()
    recs = list(records(a.fasta))
    if a.queries:
        step = max(1, len(recs) // a.query_count)
        with open(a.queries, "w") as q:
            for name, seq in recs[::step][: a.query_count]:
                q.write(">%s\n%s\n" % (name, seq))
    work = [(i, f, min(CHUNK, a.count - f), a.seed, a.rate) for i, f in enumerate(range(0, a.count, CHUNK))]
    with multiprocessing.Pool(a.jobs, initializer=init, initargs=(recs,)) as pool, open(a.out, "w") as out:
        for text in pool.imap(chunk, work):
            out.write(text)


if __name__ == "__main__":
    main()
