#!/usr/bin/env python3
"""Generate the built-in substitution matrix texts under data/.

Run once from the repository root:  python3 scripts/data/make_matrices.py [SOURCE_DIR]
SOURCE_DIR defaults to ../shared/data/matrices.  The outputs are committed, so the
build never runs this script; it documents how the texts were made.

All texts share one layout, the one SubstitutionMatrix reads:
  comment lines ("# ..."), the Background line, the Lambda line, the header of the
  21 letters A C D E F G H I K L M N P Q R S T V W Y X, then one row per letter.
No newline follows the last row.  Scores are in half-bit units (Lambda ln(2)/2).

  nucleotide.out  fixed text (A C T G X), values "%8.4f"
  blosum62.out    2*log2(q(a,b)/(p(a)p(b))) from the BLOSUM62 joint frequencies,
                  p = row sums of q; four decimals, "%8.4f"; X row/column -1
  VTML80.out      VTML80 integers written with four decimals, "%8.4f"; X -1
  VTML40.out      VTML40 integers, single-blank separated; X -1
  PAM30.out       PAM30 integers, single-blank separated; the X score of row a is
                  the expected score of a against the background, sum_b bg(b)s(a,b),
                  rounded half away from zero (X/X: the expected score of a random
                  pair), which keeps X clearly negative for this short-distance matrix.
The Background lines are the frequencies the scores were made for (for VTML from the
VTML background, for BLOSUM62 and PAM30 the published BLAST/ALP backgrounds), with
X at 0.00001.  The byte length of every text is checked at the end.
"""
import math
import os
import sys

HDR = 'ACDEFGHIKLMNPQRSTVWYX'
AA = HDR[:-1]
LAMBDA = '# Lambda     (precomputed optional): 0.34657'

BACKGROUNDS = {
    'blosum62.out': '0.07422 0.02469 0.05363 0.05431 0.04742 0.07415 0.02621 0.06792 0.05815 '
                    '0.09891 0.02499 0.04465 0.03854 0.03426 0.05161 0.05723 0.05089 0.07292 '
                    '0.01303 0.03228 0.00001',
    'VTML80.out': '0.0786 0.0178 0.0476 0.0624 0.034 0.0616 0.0203 0.0523 0.055 0.1045 0.0231 '
                  '0.0402 0.0403 0.034 0.0462 0.07 0.0572 0.0784 0.0158 0.0374 0.00001',
    'VTML40.out': '0.0819 0.0169 0.0453 0.0616 0.0465 0.0745 0.0217 0.0549 0.0582 0.0905 0.0274 '
                  '0.0435 0.0506 0.0375 0.0447 0.0533 0.0569 0.081 0.0132 0.0329 0.00001',
    'PAM30.out': '0.0836965 0.0287423 0.0425566 0.0425656 0.0377643 0.104107 0.0340919 '
                 '0.0426597 0.0703728 0.074638 0.0151911 0.0365626 0.0504934 0.0442441 '
                 '0.0495289 0.0791905 0.0619697 0.0649613 0.0102332 0.0264203 0.00001',
}

COMMENTS = {
    'blosum62.out': ['# Blosum62 matrix'],
    'VTML80.out': [
        '# VTML80 in 1/2 Bit',
        '# Source: VTML_80 substitution matrix of the FASTA package (Apache-2.0),',
        '#   produced from vtml_80qij.mat using vtml_P.mat background frequencies',
        '# Expected score = -1.134601 bits; Entropy = 1.427882 bits',
        '# Target fraction identity = 0.5015',
        '# Avg SeqId 50.15 percent',
        '# Lowest score = -9, highest score = 11; X row and column set to -1.',
    ],
    'VTML40.out': [
        '# VTML40 in 1/2 Bit',
        '# Source: VTML_40 substitution matrix of the FASTA package (Apache-2.0),',
        '#   produced from vtml_40qij.mat using vtml_P.mat background frequencies',
        '# Expected score = -1.991667 bits; Entropy = 2.267456 bits',
        '# Target fraction identity = 0.6960',
        '# X row and column set to -1.',
    ],
    'PAM30.out': ['# PAM30 in 1/2 Bits'],
}

SIZES = {'nucleotide.out': 396, 'blosum62.out': 4006, 'VTML80.out': 4319,
         'VTML40.out': 1910, 'PAM30.out': 1751}


def round_half_away(x):
    return int(math.floor(x + 0.5)) if x >= 0 else -int(math.floor(-x + 0.5))


def read_integer_matrix(path):
    rows, header = {}, None
    for line in open(path):
        if line.startswith('#') or not line.strip():
            continue
        words = line.split()
        if header is None:
            header = words
            continue
        rows[words[0]] = {header[i]: int(x) for i, x in enumerate(words[1:])}
    return rows


def read_joint(path):
    lines = [l.rstrip('\n').split('\t') for l in open(path) if not l.startswith('#')]
    cols = lines[0][1:]
    q = {}
    for l in lines[1:]:
        for j, x in enumerate(l[1:]):
            q[(l[0], cols[j])] = float(x)
    return q, cols


def render(comments, background, values, fmt, header_fmt, header_lead):
    lines = list(comments)
    lines.append('# Background (precomputed optional): ' + background)
    lines.append(LAMBDA)
    lines.append(header_lead + ''.join(header_fmt % c for c in HDR))
    for i, a in enumerate(HDR):
        lines.append(a + ''.join(fmt % v for v in values[i]))
    return '\n'.join(lines)


def nucleotide():
    letters = 'ACTGX'
    lines = ['# NUCL in 1/2 Bit',
             '# Background (precomputed optional): 0.2499975 0.2499975 0.2499975 0.2499975 0.00001',
             '# Lambda     (precomputed optional): 0.6337314',
             '   ' + ''.join(('%8s' % c) if k else c for k, c in enumerate(letters))]
    for i, a in enumerate(letters):
        lines.append(a + ''.join('%8.4f' % (2.0 if i == j and a != 'X' else -3.0)
                                 for j in range(5)))
    return '\n'.join(lines)


def blosum62(src):
    q, cols = read_joint(os.path.join(src, 'blosum62_joint_probabilities.tsv'))
    p = {a: sum(q[(a, b)] for b in cols) for a in cols}
    vals = [[2.0 * math.log2(q[(a, b)] / (p[a] * p[b])) if 'X' not in (a, b) else -1.0
             for b in HDR] for a in HDR]
    return render(COMMENTS['blosum62.out'], BACKGROUNDS['blosum62.out'], vals,
                  '%8.4f', '%8s', '')


def integer_values(src, name, x_rule):
    m = read_integer_matrix(src)
    vals = [[m[a][b] if 'X' not in (a, b) else None for b in HDR] for a in HDR]
    bg = [float(x) for x in BACKGROUNDS[name].split()][:20]
    for i, a in enumerate(HDR):
        for j, b in enumerate(HDR):
            if vals[i][j] is None:
                vals[i][j] = x_rule(m, bg, a, b)
    return vals


def minus_one(m, bg, a, b):
    return -1


def expected_score(m, bg, a, b):
    if a == 'X' and b == 'X':
        e = sum(bg[i] * bg[j] * m[x][y] for i, x in enumerate(AA) for j, y in enumerate(AA))
    else:
        row = b if a == 'X' else a
        e = sum(bg[j] * m[row][y] for j, y in enumerate(AA))
    return round_half_away(e)


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join('..', 'shared', 'data', 'matrices')
    texts = {
        'nucleotide.out': nucleotide(),
        'blosum62.out': blosum62(src),
        'VTML80.out': render(COMMENTS['VTML80.out'], BACKGROUNDS['VTML80.out'],
                             integer_values(os.path.join(src, 'VTML_80.mat'), 'VTML80.out',
                                            minus_one), '%8.4f', '%8s', ''),
        'VTML40.out': render(COMMENTS['VTML40.out'], BACKGROUNDS['VTML40.out'],
                             integer_values(os.path.join(src, 'VTML_40.mat'), 'VTML40.out',
                                            minus_one), ' %d', ' %s', ''),
        'PAM30.out': render(COMMENTS['PAM30.out'], BACKGROUNDS['PAM30.out'],
                            integer_values(os.path.join(src, 'PAM30.ncbi'), 'PAM30.out',
                                           expected_score), ' %d', ' %s', ''),
    }
    ok = True
    for name, text in texts.items():
        with open(os.path.join('data', name), 'w') as out:
            out.write(text)
        if len(text) != SIZES[name]:
            ok = False
        print('%-15s %5d bytes (expected %d)' % (name, len(text), SIZES[name]))
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
