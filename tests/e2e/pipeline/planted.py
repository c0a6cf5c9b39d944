#!/usr/bin/env python3
"""Planted answers for the workflow table of real_outputs_every_reader.sh.

  planted.py make                 writes the inputs (seed fixed) and planted.json
  planted.py hits TABLE GROUP [swap]
                                  every planted pair of GROUP is found in the hit
                                  table (BLAST tab columns): on its sequence, its
                                  strand and its diagonal, covering 90% of the
                                  planted span; with one planted target a query's
                                  first line names it. swap: the table's queries
                                  are the pairs' second sides
  planted.py taxa TSV GROUP FILE  per-query taxa (query TAB taxid ...): each query of
                                  the sequence FILE has its planted taxon (no line:
                                  unclassified)
  planted.py clusters TSV GROUP   representative TAB member lines: a partition of
                                  the planted set, one cluster per family
  planted.py walk PATH... -- DB...
                                  one line "KINDS RESULT QUERY TARGET" for every
                                  alignment, cluster or taxonomy result PATH is or
                                  holds: the first sequence databases (of DB...,
                                  then PATH's, outer first) that hold the keys and
                                  lengths its records name ("unresolved RESULT"
                                  when none does); KINDS: alignments, backtraces
                                  (all records have one), msa (backtraces, or no
                                  nucleotide side), self (QUERY is TARGET), selfbt
                                  (self and backtraces), nucl (both sides
                                  nucleotides), clusters, taxa
"""
import json
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbtool  # noqa: E402

PAIR = str.maketrans('ACGT', 'TGCA')
CODONS = dict(A='GCT GCC GCA GCG', R='CGT CGC CGA CGG AGA AGG', N='AAT AAC', D='GAT GAC', C='TGT TGC',
              Q='CAA CAG', E='GAA GAG', G='GGT GGC GGA GGG', H='CAT CAC', I='ATT ATC ATA',
              L='TTA TTG CTT CTC CTA CTG', K='AAA AAG', M='ATG', F='TTT TTC', P='CCT CCC CCA CCG',
              S='TCT TCC TCA TCG AGT AGC', T='ACT ACC ACA ACG', W='TGG', Y='TAT TAC', V='GTT GTC GTA GTG')
AMINO = 'ACDEFGHIKLMNPQRSTVWY'


def rc(s):
    return s.translate(PAIR)[::-1]


def write(path, recs, fastq=False):
    with open(path, 'w') as f:
        for n, s in recs:
            f.write('@%s\n%s\n+\n%s\n' % (n, s, 'I' * len(s)) if fastq else '>%s\n%s\n' % (n, s))


def make():
    rng = random.Random(46)
    dna = lambda n: ''.join(rng.choice('ACGT') for _ in range(n))
    protein = lambda n: 'M' + ''.join(rng.choice(AMINO) for _ in range(n - 1))
    gene = lambda p: ''.join(rng.choice(CODONS[c].split()) for c in p) + 'TAA'

    def mutate(s, letters, n):
        s = list(s)
        for i in rng.sample(range(1, len(s)), n):
            s[i] = rng.choice([c for c in letters if c != s[i]])
        return ''.join(s)

    truth = {}
    add = lambda group, *row: truth.setdefault(group, []).append(row)
    # Proteins p0-p7; p0-p3 are planted as genes, p0 and p2 on the plus strand.
    prots = [('p%d' % i, protein(rng.randrange(120, 180))) for i in range(8)]
    genomes = {'g15': list(dna(15000)), 'g70': list(dna(70000)), 'g8': list(dna(8000))}
    for (name, p), (g, at, strand) in zip(prots, [('g15', 1001, 1), ('g15', 9001, -1), ('g70', 20001, 1),
                                                  ('g70', 50001, -1)]):
        cds = gene(p)
        genomes[g][at - 1:at - 1 + len(cds)] = cds if strand > 0 else rc(cds)
        lo = at if strand > 0 else at + 3
        add('genes', g, lo, lo + 3 * len(p) - 1, name, 1, len(p), strand, 3)
    genomes = {g: ''.join(s) for g, s in genomes.items()}
    write('prot.fa', prots)
    write('genomes.fa', sorted(genomes.items(), key=lambda r: -len(r[1])))
    # Reads of 150 nt on both strands of every genome, and reads inside each
    # gene, which a protein taxonomy database classifies.
    reads, taxa_prot, taxa_nucl = [], {}, {}
    gene_taxon = dict(p0=21, p1=21, p2=32, p3=32)
    genome_taxon = dict(g15=21, g70=32, g8=40)
    spots = []
    while len(spots) < 24:
        # Reads apart from the genes, and reads inside them.
        g = ('g15', 'g70', 'g8')[len(spots) // 8]
        at = rng.randrange(1, len(genomes[g]) - 150)
        if all(h != g or at > hi + 150 or at + 300 < lo for h, lo, hi, _, _, _, _, _ in truth['genes']):
            spots.append((g, at))
    spots += [(g, lo + 30 * k) for g, lo, hi, p, _, _, _, _ in truth['genes'] for k in (1, 2)]
    for i, (g, at) in enumerate(spots):
        name, seq, strand = 'read%d' % i, genomes[g][at - 1:at + 149], 1 if i % 2 else -1
        reads.append((name, seq if strand > 0 else rc(seq)))
        add('reads', name, 1, 150, g, at, at + 149, strand, 1)
        taxa_nucl[name] = genome_taxon[g]
        inside = [(p, lo, hi, gs) for h, lo, hi, p, _, _, gs, _ in truth['genes'] if h == g and lo <= at and at + 149 <= hi]
        taxa_prot[name] = gene_taxon[inside[0][0]] if inside else 0
        for p, lo, hi, gs in inside:
            # 50 codons of the gene, counted from the gene's start on its strand.
            first = 1 + ((at - lo) if gs > 0 else (hi - at - 149)) // 3
            add('readgenes', name, 1, 150, p, first, first + 49, strand * gs, 3)
    write('reads.fa', reads)
    write('reads.fq', reads, fastq=True)
    # Queries longer than --max-seq-len: 12 kb of g70, and 11 kb of g15 reverse-complemented.
    longq = [('long70', genomes['g70'][30000:42000]), ('long15rc', rc(genomes['g15'][1500:12500]))]
    add('long', 'long70', 1, 12000, 'g70', 30001, 42000, 1, 1)
    add('long', 'long15rc', 1, 11000, 'g15', 1501, 12500, -1, 1)
    write('long.fa', longq)
    truth['taxa_prot'] = dict(taxa_prot, p0=21, p1=21, p2=32, p3=32, p4=22, p5=23, p6=40, p7=40, g15=21, g70=32, g8=0)
    truth['taxa_protnucl'] = dict(p0=21, p1=21, p2=32, p3=32, p4=0, p5=0, p6=0, p7=0)
    truth['taxa_nucl'] = dict(taxa_nucl, g15=21, g70=32, g8=40, long70=32, long15rc=21)
    with open('prot.mapping', 'w') as f:
        f.write(''.join('%s\t%d\n' % (n, truth['taxa_prot'][n]) for n, _ in prots))
    with open('genomes.mapping', 'w') as f:
        f.write(''.join('%s\t%d\n' % (g, t) for g, t in genome_taxon.items()))
    # Copies for rbh and map: each protein with 5% substitutions; amplicons
    # of 400 nt with 2% substitutions and a base more at the end (the two
    # sets differ in length), every other copy reverse-complemented.
    copies = [(n + 'c', mutate(s, AMINO, len(s) // 20)) for n, s in prots]
    write('prot_copies.fa', copies)
    for n, s in prots:
        add('self_prot', n, 1, len(s), n, 1, len(s), 1, 1)
    for (n, s), (c, _) in zip(prots, copies):
        add('rbh_prot', n, 1, len(s), c, 1, len(s), 1, 1)
        add('map_prot', c, 1, len(s), n, 1, len(s), 1, 1)
    amps = [('a%d' % i, dna(400)) for i in range(6)]
    ampc = [(n + 'c', mutate(s, 'ACGT', 8) + 'A') for n, s in amps]
    ampc = [(n, s if i % 2 else rc(s)) for i, (n, s) in enumerate(ampc)]
    write('amp.fa', amps)
    write('amp_copies.fa', ampc)
    for i, ((n, s), (c, _)) in enumerate(zip(amps, ampc)):
        rev = i % 2 == 0
        add('rbh_nucl', n, 1, 400, c, 1 + rev, 400 + rev, -1 if rev else 1, 1)
    # Cluster sets: six families of three members (5% substitutions for
    # proteins, 2% for nucleotides, the last nucleotide member
    # reverse-complemented); the old release holds the first two members of
    # the first five families.
    for kind, make_seq, letters, n_mut in (('prot', lambda: protein(160), AMINO, 8), ('nucl', lambda: dna(500), 'ACGT', 10)):
        fams, old = {}, []
        recs = []
        for f in range(6):
            base = make_seq()
            for m in range(3):
                seq = base if m == 0 else mutate(base, letters, n_mut)
                if kind == 'nucl' and m == 2:
                    seq = rc(seq)
                name = 'f%d_%s%d' % (f, kind[0], m)
                recs.append((name, seq))
                fams[name] = f
                if f < 5 and m < 2:
                    old.append((name, seq))
        write('clu_%s.fa' % kind, recs)
        write('clu_%s_a.fq' % kind, recs[::2], fastq=True)
        write('clu_%s_b.fq' % kind, recs[1::2], fastq=True)
        write('clu_%s_old.fa' % kind, old)
        truth['clu_' + kind] = fams
    json.dump(truth, open('planted.json', 'w'), indent=0, sort_keys=True)


def load(group):
    return json.load(open('planted.json'))[group]


def table(path):
    rows = []
    for line in open(path):
        c = line.rstrip('\n').split('\t')
        rows.append((c[0], c[1], int(c[6]), int(c[7]), int(c[8]), int(c[9])))
    return rows


def hits(path, group, swap=False):
    rows, bad = table(path), []
    first = {}
    for r in rows:
        first.setdefault(r[0], r[1])
    planted = load(group)
    targets = {}
    for a, a_lo, a_hi, b, b_lo, b_hi, strand, ratio in planted:
        targets.setdefault(b if swap else a, set()).add(a if swap else b)
    for a, a_lo, a_hi, b, b_lo, b_hi, strand, ratio in planted:
        covered = set()
        for q, t, qs, qe, ts, te in rows:
            if swap:
                q, t, qs, qe, ts, te = t, q, ts, te, qs, qe
            if (q, t) != (a, b) or qs == qe or ts == te:
                continue
            if (qe - qs > 0) != (te - ts > 0) if strand > 0 else (qe - qs > 0) == (te - ts > 0):
                continue
            # Where the planted pair puts the first side's ends on the second side.
            at = lambda x: (b_lo + (x - a_lo) // ratio) if strand > 0 else (b_lo + (a_hi - x) // ratio)
            if min(qs, qe) >= a_lo - 2 and max(qs, qe) <= a_hi + 2 and abs(at(qs) - ts) <= 2 and abs(at(qe) - te) <= 2:
                covered.update(range(min(qs, qe), max(qs, qe) + 1))
        if len(covered & set(range(a_lo, a_hi + 1))) < 0.9 * (a_hi - a_lo + 1):
            bad.append('%s %d-%d on %s %d-%d strand %+d: %d positions found' % (a, a_lo, a_hi, b, b_lo, b_hi, strand,
                                                                               len(covered)))
    for q, want in sorted(targets.items()):
        if len(want) == 1 and first.get(q) not in want:
            bad.append('first hit of %s is %s, planted %s' % (q, first.get(q), ' '.join(want)))
    return bad


def taxa(path, group, queries):
    got = {}
    for line in open(path):
        c = line.rstrip('\n').split('\t')
        got[c[0]] = int(c[1])
    want = load(group)
    names = [line[1:].split()[0] for line in open(queries) if line[:1] in '>@' and line[1:2] != '+']
    # A read without ORF of --min-length codons has no line: unclassified.
    return ['%s: taxon %s, planted %d' % (q, got.get(q), want[q]) for q in names if got.get(q, 0) != want[q]][:10]


def clusters(path, group):
    fams, of, bad = load(group), {}, []
    for line in open(path):
        rep, member = line.rstrip('\n').split('\t')[:2]
        if member in of:
            bad.append('%s is in the clusters of %s and %s' % (member, of[member], rep))
        of[member] = rep
    reps = {}
    for member, rep in of.items():
        reps.setdefault(fams.get(rep), set()).add(rep)
        if fams.get(member) != fams.get(rep):
            bad.append('%s (family %s) is in the cluster of %s' % (member, fams.get(member), rep))
    bad += ['family %s has clusters %s' % (f, ' '.join(sorted(r))) for f, r in reps.items() if len(r) > 1]
    bad += ['%s is in no cluster' % m for m in sorted(set(fams) - set(of))]
    return bad[:10]


def lengths(name):
    return {k: n - 2 for k, _, n in dbtool.read_index(name)}


def walk(paths, inputs):
    dbs = []
    for top in paths:
        if os.path.exists(top + '.dbtype'):
            dbs.append(top)
        for root, dirs, files in os.walk(top):
            dirs.sort()
            dbs += [os.path.join(root, f[:-7]) for f in sorted(files) if f.endswith('.dbtype')]
    seqs = []
    for name in inputs + sorted(dbs, key=lambda d: d.count('/')):
        if os.path.exists(name + '.index') and dbtool.read_type(name) & 0xFFFF in (0, 1):
            seqs.append((name, lengths(name)))
    for name in dbs:
        if os.path.exists(name + '.index') and dbtool.read_type(name) & 0xFFFF in (5, 6, 8):
            line = classify(name, dbtool.read_type(name) & 0xFFFF, seqs)
            if line:
                print(line)


def classify(name, base, seqs):
    data = dbtool.read_data(name)
    qside, tside, backtraces = {}, {}, True
    for key, off, n in dbtool.read_index(name):
        qside.setdefault(key, None)
        for line in data[off:off + n].rstrip(b'\0').decode().splitlines():
            c = line.split('\t')
            if base == 5:
                if len(c) < 10:
                    return None  # a list of keys or ORF places, not alignments
                qside[key] = int(c[6])
                tside[int(c[0])] = int(c[9])
                backtraces = backtraces and len(c) > 10 and any(x in c[10] for x in 'MID')
            elif base == 6:
                qside.setdefault(int(c[0]), None)
    if base == 5 and not tside:
        return None
    fits = lambda side: [s for s, lens in seqs if all(k in lens and (n is None or lens[k] == n)
                                                      for k, n in side.items())]
    q = fits(qside)
    t = fits(tside) if base == 5 else q
    if not q or not t:
        return 'unresolved %s' % name
    nucl = [dbtool.read_type(d) & 0xFFFF == 1 for d in (q[0], t[0])]
    # Records without backtrace are aligned for an MSA, which nucleotides
    # are not without the diagonal.
    kinds = {5: ['alignments'] + ['backtraces'] * backtraces + ['msa'] * (backtraces or not any(nucl)) +
             ['self'] * (q[0] == t[0]) + ['selfbt'] * (backtraces and q[0] == t[0]) + ['nucl'] * all(nucl),
             6: ['clusters'], 8: ['taxa']}[base]
    return '%s %s %s %s' % (','.join(kinds), name, q[0], t[0])


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == 'make':
        return make()
    if cmd == 'walk':
        return walk(args[:args.index('--')], args[args.index('--') + 1:])
    bad = {'hits': lambda: hits(args[0], args[1], len(args) > 2), 'taxa': lambda: taxa(*args),
           'clusters': lambda: clusters(*args)}[cmd]()
    for b in bad:
        print(b)
    sys.exit(1 if bad else 0)


if __name__ == '__main__':
    main()
