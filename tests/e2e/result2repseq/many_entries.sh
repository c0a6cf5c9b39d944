#!/bin/bash
# result2repseq over more entries than one batch of lookups, some empty, in a
# cluster database whose entries lie out of key order: one data file holding
# the representatives' sequences in key order, the same with one thread and
# with eight; compressed, the same entries.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"

python3 - <<'PY' || fail "fixture"
import random
rng = random.Random(5)
n = 270000
alphabet = "ACDEFGHIKLMNPQRSTVWY"
seqs = [(alphabet[k % 20] + alphabet[k % 17] * (k % 11))[: 1 + k % 12] for k in range(n)]
with open("seq.tsv", "w") as f:
    for k, s in enumerate(seqs):
        f.write("%d\t%s\n" % (k, s))
keys = list(range(n))
rng.shuffle(keys)
want = {}
with open("clu.tsv", "w") as f:
    for k in keys:
        if k % 7 == 3:
            continue  # no entry
        rep = rng.randrange(n)
        f.write("%d\t%d\n%d\t%d\n" % (k, rep, k, rng.randrange(n)))
        want[k] = seqs[rep]
with open("want", "w") as w:
    for k in sorted(want):
        w.write("%s\n\0" % want[k])
PY
"$QUELMO" tsv2db seq.tsv S --output-dbtype 0 -v 1 || fail "tsv2db seq"
"$QUELMO" tsv2db clu.tsv C --output-dbtype 6 -v 1 || fail "tsv2db clu"
for t in 1 8; do
  expect_status 0 "$QUELMO" result2repseq S C R$t --threads $t -v 1
  [ ! -e R$t.0 ] || fail "$t threads: the data is split"
  expect_same R$t want
done
expect_same R1.index R8.index
expect_status 0 "$QUELMO" result2repseq S C Z --threads 8 --compressed 1 -v 1
expect_status 0 "$QUELMO" decompress Z D --threads 1 -v 1
python3 "$DBTOOL" dump D > got; python3 "$DBTOOL" dump R1 > plain; expect_same got plain
finish
