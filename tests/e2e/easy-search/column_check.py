# Checks every column of a nucleotide hit table against its aligned strings
# (columns: query,target,fident,alnlen,mismatch,nident,gapopen,qstart,qend,
# tstart,tend,qlen,tlen,qaln,taln): alnlen is the length of the rows, gapopen
# their gap runs, the rows without gaps are the query and target letters of
# the spans (a query read backwards, qstart > qend, as its reverse
# complement), nident counts the columns of one base on both sides as the
# score takes the letters (ambiguity letters folded to the base they stand
# for, N never identical), mismatch the other aligned columns, fident
# nident / alnlen cut to three decimals. Prints one line per fault.
import sys

sys.dont_write_bytecode = True  # no cache files beside the test sources
from rearranged import read_fasta  # noqa: E402

fold = {}
for letters, base in (('A', 'A'), ('C', 'C'), ('G', 'G'), ('T', 'T'), ('BDKRSV', 'G'), ('HMY', 'C'), ('UW', 'T')):
    for c in letters:
        fold[c] = base
complement = str.maketrans('ACGTRYKMBVDHSWUN', 'TGCAYRMKVBHDSWAN')


queries = read_fasta(sys.argv[2])
targets = read_fasta(sys.argv[3])
for n, line in enumerate(open(sys.argv[1]), 1):
    f = line.rstrip('\n').split('\t')
    q, t = f[0], f[1]
    fident, alnlen, mismatch, nident, gapopen, qs, qe, ts, te, qlen, tlen = f[2:13]
    qaln, taln = f[13], f[14]
    alnlen, mismatch, nident, gapopen = int(alnlen), int(mismatch), int(nident), int(gapopen)
    qs, qe, ts, te = int(qs), int(qe), int(ts), int(te)
    where = '%s line %d (%s %s %d-%d %d-%d)' % (sys.argv[1], n, q, t, qs, qe, ts, te)
    query, target = queries[q], targets[t]
    if int(qlen) != len(query) or int(tlen) != len(target):
        print('%s: lengths %s %s' % (where, qlen, tlen))
    if len(qaln) != alnlen or len(taln) != alnlen:
        print('%s: alnlen %d, rows %d %d' % (where, alnlen, len(qaln), len(taln)))
    if qs <= qe:
        qpart = query[qs - 1:qe]
    else:
        qpart = query[qe - 1:qs][::-1].upper().translate(complement)
    if qaln.replace('-', '').upper() != qpart.upper():
        print('%s: query row is not the query span' % where)
    if ts > te or taln.replace('-', '').upper() != target[ts - 1:te].upper():
        print('%s: target row is not the target span' % where)
    runs = 0
    same = aligned = 0
    for k in range(alnlen):
        a, b = qaln[k].upper(), taln[k].upper()
        if a == '-' or b == '-':
            kind = 'I' if b == '-' else 'D'
            if k == 0 or (kind == 'I' and taln[k - 1] != '-') or (kind == 'D' and qaln[k - 1] != '-'):
                runs += 1
            continue
        aligned += 1
        same += a in fold and b in fold and fold[a] == fold[b]
    if runs != gapopen:
        print('%s: gapopen %d, the rows open %d gaps' % (where, gapopen, runs))
    if nident != same or mismatch != aligned - same:
        print('%s: nident %d mismatch %d, the rows give %d %d' % (where, nident, mismatch, same, aligned - same))
    if fident != '%.3f' % (int(same * 1000 / alnlen) / 1000):
        print('%s: fident %s, the rows give %d / %d' % (where, fident, same, alnlen))
