#!/usr/bin/env python3
"""A large redundant protein set for clustering-at-scale benchmarks: rounds
of the redundant set of make_redundant_set.py (SCOPe domains with 1 to 13
mutated copies, each round with its own seed and a round suffix on the names),
every third record of a round replaced by a residue shuffle of itself, until N
records are written. Seeded per round, so the job count does not change the
output.

  make_scale_cluster_set.py SCOPE.fa N OUT.fa [--seed 1] [--jobs 4]
"""
import argparse
import multiprocessing
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_redundant_set import mutate, read_fasta  # noqa: E402

RECS = []


def one_round(args):
    index, seed = args
    rng = random.Random(seed * 1000003 + index)
    out = []
    n = 0
    for name, seq in RECS:
        group = [(name, seq)]
        for c in range(rng.randint(1, 13)):
            group.append(("%s_m%d" % (name, c), mutate(rng, seq, rng.uniform(0.01, 0.50))))
        for gname, gseq in group:
            if n % 3 == 2:
                s = list(gseq)
                rng.shuffle(s)
                gseq = "".join(s)
                gname += "_s"
            out.append(">%s_r%d\n%s\n" % (gname, index, gseq))
            n += 1
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("fasta")
    ap.add_argument("count", type=int)
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4)
    a = ap.parse_args()
    RECS.extend(read_fasta(a.fasta))
    written = 0
    index = 0
    with multiprocessing.Pool(a.jobs) as pool, open(a.out, "w") as out:
        while written < a.count:
            batch = [(index + j, a.seed) for j in range(a.jobs)]
            index += a.jobs
            for recs in pool.map(one_round, batch):
                for r in recs[: a.count - written]:
                    out.write(r)
                written += min(len(recs), a.count - written)
                if written >= a.count:
                    break


if __name__ == "__main__":
    main()
