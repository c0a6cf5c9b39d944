# A 30 kb genome against its copy with 3% substitutions, a 2-nt insertion
# and a 2-nt deletion 8 kb apart (the middle runs two diagonals off): each
# strand of the copy is one alignment of the whole genome with the two gaps
# at about 97% identity, with no stretch of random identity (the flanks
# outweigh the middle on the diagonal of the ends, which once made a gapless
# whole-length alignment at a quarter identity between the gaps). Threads do
# not change it.
. "$QUELMO_E2E_LIB"
python3 - <<'PY'
import random
random.seed(7)
rc = lambda s: s[::-1].translate(str.maketrans('ACGT', 'TGCA'))
ref = [random.choice('ACGT') for _ in range(30000)]
mut = list(ref)
# substitutions away from the ends, so the diagonal's best run spans it all
for i in range(50, len(mut) - 50):
    if random.random() < 0.03:
        mut[i] = random.choice([c for c in 'ACGT' if c != mut[i]])
mut = mut[:11000] + ['A', 'C'] + mut[11000:19000] + mut[19002:]
ref, mut = ''.join(ref), ''.join(mut)
open('ref.fa', 'w').write('>ref\n%s\n' % ref)
open('mut.fa', 'w').write('>mut_fw\n%s\n>mut_rc\n%s\n' % (mut, rc(mut)))
PY
COLUMNS=query,target,fident,alnlen,gapopen,qstart,qend,tstart,tend,qaln,taln
for threads in 1 4; do
    expect_status 0 "$QUELMO" easy-search mut.fa ref.fa t$threads.m8 tmp --search-type 3 -k 12 --max-seq-len 65535 \
        --threads $threads --format-output $COLUMNS
done
expect_same t1.m8 t4.m8
python3 - t1.m8 > check.txt <<'PY'
import sys
seen = set()
for line in open(sys.argv[1]):
    q, t, fident, alnlen, gapopen, qs, qe, ts, te, qaln, taln = line.rstrip('\n').split('\t')
    seen.add(q)
    if int(gapopen) != 2 or float(fident) < 0.95 or int(alnlen) < 29900:
        print('%s: %s columns, %s gap opens, identity %s' % (q, alnlen, gapopen, fident))
    # identity in windows of 500 columns: chance is 25%, the copy 97%
    for w in range(0, len(qaln) - 499, 500):
        same = sum(a == b for a, b in zip(qaln[w:w + 500], taln[w:w + 500]))
        if same < 400:
            print('%s: columns %d-%d at %d of 500 identical' % (q, w + 1, w + 500, same))
            break
for q in ('mut_fw', 'mut_rc'):
    if q not in seen:
        print('%s: no alignment' % q)
PY
[ -s check.txt ] && fail "$(cat check.txt)"
finish
