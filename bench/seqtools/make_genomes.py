#!/usr/bin/env python3
"""Writes a seeded FASTA of random nucleotide contigs for the sequence-tool
benchmark: genome-sized contigs (1-20 Mb) and a metagenome-like tail of short
ones (1-50 kb), about SIZE_GB gigabases in all, 80 columns per line.

usage: make_genomes.py SIZE_GB OUT.fa [SEED]
"""
import random
import sys

LETTERS = bytes.maketrans(bytes(range(256)), b"ACGT" * 64)


def contig(rng, length):
    return rng.randbytes(length).translate(LETTERS)


def main(argv):
    total = int(float(argv[1]) * 1e9)
    out = open(argv[2], "wb")
    rng = random.Random(int(argv[3]) if len(argv) > 3 else 42)
    written, n = 0, 0
    while written < total:
        # Half of the bases in long contigs, half in short ones.
        length = rng.randint(1_000_000, 20_000_000) if written < total // 2 else rng.randint(1_000, 50_000)
        length = min(length, total - written)
        seq = contig(rng, length)
        out.write(b">contig_%d\n" % n)
        for i in range(0, length, 80):
            out.write(seq[i:i + 80])
            out.write(b"\n")
        written += length
        n += 1
    out.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
