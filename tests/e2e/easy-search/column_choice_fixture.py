# Deterministic fixtures of column_choice.sh: genome.fa, a 300-kb random
# genome, and a 3-kb pair target "ambig_ref"; contigs.fa, 8 contigs of 10-30
# kb cut from the genome at 5% divergence (substitutions and indels of 1 to
# 10 letters), every other one reverse complemented, and "ambig", 2 kb of
# ambig_ref holding 20 ambiguity letters, 4 of them N against an N of
# ambig_ref; reads.fa, 60 reads of 72 letters of virus.fa (10,140 letters),
# a third of them chimeras of two regions of its first 10 kb.
import random
random.seed(69)
R = lambda n: ''.join(random.choice('ACGT') for _ in range(n))
other = lambda c: random.choice([b for b in 'ACGT' if b != c])
rc = lambda s: s[::-1].translate(str.maketrans('ACGTRYKMBVDHSWN', 'TGCAYRMKVBHDSWN'))

def diverge(s, rate):
    out, i = [], 0
    while i < len(s):
        if random.random() < rate:
            if random.random() < 0.3:
                n = random.randint(1, 10)
                if random.random() < 0.5:
                    out.append(R(n))
                    out.append(s[i])
                    i += 1
                else:
                    i += n
            else:
                out.append(other(s[i]))
                i += 1
        else:
            out.append(s[i])
            i += 1
    return ''.join(out)

genome = list(R(300000))
with open('contigs.fa', 'w') as f:
    for i in range(8):
        n = random.randint(10000, 30000)
        at = random.randint(0, len(genome) - n)
        s = diverge(''.join(genome[at:at + n]), 0.05)
        if i % 2:
            s = rc(s)
        f.write('>c%d\n%s\n' % (i, s))
ref = list(R(3000))
ambig = ref[500:2500]
for k, p in enumerate(random.sample(range(100, 1900), 20)):
    ambig[p] = 'RYKMBVDHSWUNNNNRYSWK'[k]
    if ambig[p] == 'N':
        ref[500 + p] = 'N'
with open('genome.fa', 'w') as f:
    f.write('>genome\n%s\n>ambig_ref\n%s\n' % (''.join(genome), ''.join(ref)))
with open('contigs.fa', 'a') as f:
    f.write('>ambig\n%s\n' % ''.join(ambig))
virus = R(10140)
with open('virus.fa', 'w') as f:
    f.write('>virus\n%s\n' % virus)
with open('reads.fa', 'w') as f:
    for i in range(60):
        if i % 3 == 0:
            # the second region lies just after the first on the target
            # (within the band's reach of its box) but on a diagonal 75-95
            # away: a rearrangement, two alignments on any cut
            a = random.randint(100, 9800)
            b = a + 40 + random.randint(3, 23)
            s = virus[b:b + 32] + virus[a:a + 40]
        else:
            a = random.randint(0, len(virus) - 72)
            s = diverge(virus[a:a + 72], 0.02)
        if i % 2:
            s = rc(s)
        f.write('>r%d\n%s\n' % (i, s))
