#!/bin/bash
# result2profile throughput as one step of an iterative profile search:
# queries of 300 residues with 300 hits of 300 residues each (mutated copies of
# the query), once with backtraces in the result lines and once without, so
# that every hit is realigned. Prints queries per second for both.
# Usage: bench/msa/result2profile_bench.sh path/to/quelmo [queries] [threads]
set -eu
QUELMO=${1:?path to quelmo}
NQ=${2:-40}
THREADS=${3:-1}
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
cd "$W"
python3 - "$NQ" <<'PY'
import random, sys
random.seed(7)
nq, nh, L = int(sys.argv[1]), 300, 300
aa = 'ACDEFGHIKLMNPQRSTVWY'
with open('q.fa', 'w') as q, open('t.fa', 'w') as t:
    key = 0
    for i in range(nq):
        s = ''.join(random.choice(aa) for _ in range(L))
        q.write('>q%d\n%s\n' % (i, s))
        for j in range(nh):
            m = ''.join(c if random.random() > 0.35 else random.choice(aa) for c in s)
            t.write('>t%d_%d\n%s\n' % (i, j, m))
with open('bt.tsv', 'w') as bt, open('nobt.tsv', 'w') as nobt:
    for i in range(nq):
        for j in range(nh):
            k = i * nh + j
            fields = '%d\t300\t0.650\t1e-50\t0\t299\t300\t0\t299\t300' % k
            bt.write('%d\t%s\t300M\n' % (i, fields))
            nobt.write('%d\t%s\n' % (i, fields))
PY
"$QUELMO" createdb q.fa q -v 0 > /dev/null
"$QUELMO" createdb t.fa t -v 0 > /dev/null
"$QUELMO" tsv2db bt.tsv bt --output-dbtype 5 -v 0 > /dev/null
"$QUELMO" tsv2db nobt.tsv nobt --output-dbtype 5 -v 0 > /dev/null
for input in bt nobt; do
  start=$(date +%s.%N)
  "$QUELMO" result2profile q t "$input" "prof_$input" --threads "$THREADS" -v 0
  end=$(date +%s.%N)
  python3 -c "import sys; n, s, e = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]); \
print('%-22s %d queries x 300 hits, %s thread(s): %.1f queries/s' % (sys.argv[4], n, sys.argv[5], n / (e - s)))" \
    "$NQ" "$start" "$end" "$( [ "$input" = bt ] && echo 'with backtraces' || echo 'realigned (no bt)')" "$THREADS"
done
