# One long query (a genome: the one work item of the join) made of six
# stretches of a 60-kb target, each with its own substitutions, a deletion and
# three on the minus strand: easy-linsearch writes every stretch, with the
# same bytes at 1 and at 4 threads (where a team of all threads aligns the
# query's chains).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"

python3 - <<'EOF' || fail "making the genome"
import random
rng = random.Random(65)
pair = str.maketrans('ACGT', 'TGCA')
target = ''.join(rng.choice('ACGT') for _ in range(60000))
query, want = '', []
for k, start in enumerate([41000, 3000, 52000, 17000, 29000, 9500]):
    s = list(target[start:start + 7000])
    for i in range(50 + 13 * k, len(s), 97 + k):
        s[i] = 'A' if s[i] != 'A' else 'G'
    del s[3000 + 100 * k:3003 + 100 * k]
    s = ''.join(s)
    minus = k % 2 == 1
    q0 = len(query) + 1
    query += s.translate(pair)[::-1] if minus else s
    q1 = len(query)
    want.append((q1, q0) if minus else (q0, q1))
    want[-1] += (start + 1, start + 7000)
open('t.fa', 'w').write('>t\n' + target + '\n')
open('g.fa', 'w').write('>g\n' + query + '\n')
open('want', 'w').write(''.join('%d\t%d\t%d\t%d\n' % w for w in want))
EOF
cols=query,target,qstart,qend,tstart,tend,fident,alnlen,mismatch,gapopen,evalue,bits,cigar
for n in 1 4; do
    expect_status 0 "$QUELMO" easy-linsearch g.fa t.fa lin$n.m8 tmp$n --search-type 3 --format-output "$cols" \
        --threads "$n"
done
expect_same lin1.m8 lin4.m8
# every stretch is one alignment, end to end (a few bases of chance matches
# may carry an end past it)
while read -r qs qe ts te; do
    awk -F'\t' -v qs="$qs" -v qe="$qe" -v ts="$ts" -v te="$te" '
        function near(a, b) { return a - b <= 12 && b - a <= 12 }
        near($3, qs) && near($4, qe) && near($5, ts) && near($6, te) { found = 1 }
        END { exit !found }' lin4.m8 || fail "stretch $qs-$qe on $ts-$te not written whole"
done < want
finish
