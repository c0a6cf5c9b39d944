#!/usr/bin/env python3
"""A redundant protein set for clustering benchmarks, made reproducibly.

Every input sequence is written, followed by 1 to 13 mutated copies; each copy
has a mutation rate drawn between 1% and 50%, applied as substitutions and
small insertions or deletions (1 to 3 residues). With the 14,323 SCOPe 40%
domains this gives about 110,000 sequences.

  make_redundant_set.py INPUT.fa OUTPUT.fa [--seed N]
"""
import random
import sys

AMINO = "ACDEFGHIKLMNPQRSTVWY"


def read_fasta(path):
    name, seq = None, []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith(">"):
                if name is not None:
                    yield name, "".join(seq)
                name, seq = line[1:].split()[0], []
            else:
                seq.append(line.strip())
    if name is not None:
        yield name, "".join(seq)


def mutate(rng, seq, rate):
    out = []
    i = 0
    while i < len(seq):
        if rng.random() >= rate:
            out.append(seq[i])
            i += 1
            continue
        kind = rng.random()
        if kind < 0.8:
            out.append(rng.choice(AMINO))
            i += 1
        elif kind < 0.9:
            out.append("".join(rng.choice(AMINO) for _ in range(rng.randint(1, 3))))
            out.append(seq[i])
            i += 1
        else:
            i += rng.randint(1, 3)
    return "".join(out) or seq


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    seed = int(argv[argv.index("--seed") + 1]) if "--seed" in argv else 1
    rng = random.Random(seed)
    with open(argv[2], "w") as out:
        for name, seq in read_fasta(argv[1]):
            out.write(">%s\n%s\n" % (name, seq))
            for c in range(rng.randint(1, 13)):
                copy = mutate(rng, seq, rng.uniform(0.01, 0.50))
                out.write(">%s_m%d\n%s\n" % (name, c, copy))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
