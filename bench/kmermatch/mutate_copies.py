#!/usr/bin/env python3
"""Writes N copies of a FASTA file, every copy after the first with point
mutations (default 10% of the residues, drawn from the same alphabet) and new
names, so that a set grows without becoming trivially redundant. Seeded, so
the same arguments always give the same file.

  mutate_copies.py IN.fa N OUT.fa [--rate 0.1] [--seed 1]
"""
import argparse
import random


def records(path):
    name, seq = None, []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith(">"):
                if name is not None:
                    yield name, "".join(seq)
                name, seq = line[1:].split()[0], []
            elif line:
                seq.append(line)
    if name is not None:
        yield name, "".join(seq)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("fasta")
    ap.add_argument("copies", type=int)
    ap.add_argument("out")
    ap.add_argument("--rate", type=float, default=0.1)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    recs = list(records(a.fasta))
    alphabet = "ACDEFGHIKLMNPQRSTVWY"
    with open(a.out, "w") as out:
        for copy in range(a.copies):
            for name, seq in recs:
                if copy > 0:
                    s = list(seq)
                    for i in range(len(s)):
                        if rng.random() < a.rate:
                            s[i] = rng.choice(alphabet)
                    seq = "".join(s)
                out.write(">%s_c%d\n%s\n" % (name, copy, seq))


if __name__ == "__main__":
    main()
