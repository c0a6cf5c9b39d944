# Fixtures of the translated end-to-end tests: random DNA and proteins from a
# seeded generator, and genes written back as DNA with one fixed codon per
# amino acid (start codon, codons, stop codon), placed on either strand.
import random

CODON = dict(A='GCT', R='CGT', N='AAC', D='GAT', C='TGC', Q='CAG', E='GAA', G='GGT', H='CAC', I='ATC', L='CTG',
             K='AAA', M='ATG', F='TTC', P='CCG', S='TCT', T='ACC', W='TGG', Y='TAC', V='GTT')


def seed(n):
    random.seed(n)


def dna(n):
    return ''.join(random.choice('ACGT') for _ in range(n))


def protein(n):
    return ''.join(random.choice('ARNDCQEGHILKMFPSTWYV') for _ in range(n))


def revcomp(s):
    return s[::-1].translate(str.maketrans('ACGT', 'TGCA'))


def gene(p):
    return 'ATG' + ''.join(CODON[c] for c in p) + 'TAA'
