#!/bin/bash
# filterdb --filter-file with a list of several MiB, read in pieces: every
# line's first word counts wherever the pieces are cut (words after a blank
# or a tab, NUL bytes and empty lines ignored, the last line without a line
# feed), as a plain file and read through a pipe, with one thread and eight.
. "$QUELMO_E2E_LIB"

python3 - <<'PY' || fail "fixture"
import random
rng = random.Random(3)
n = 400000
listed = set()
with open("list", "wb") as f:
    for i in range(n):
        k = rng.randrange(2 * n)
        form = i % 5
        if form == 0:
            f.write(b"%d\n" % k)
        elif form == 1:
            f.write(b"%d\textra words %d\n" % (k, rng.randrange(n)))
        elif form == 2:
            s = b"%d" % k
            f.write(s[:1] + b"\0" + s[1:] + b" x\n")
        elif form == 3:
            f.write(b"\n\t%d\n" % (k + 2 * n))  # a word after a tab: not listed
            k = None
        else:
            f.write(b"%d \n" % k)
        if k is not None:
            listed.add(k)
    f.write(b"%d" % 777777)
    listed.add(777777)
with open("res.tsv", "w") as f, open("want", "w") as w:
    for q in range(2000):
        targets = [rng.randrange(2 * n) for _ in range(100)] + [777777]
        f.write("".join("%d\t%d\t1\n" % (q, t) for t in targets))
        w.write("== %d\n" % q + "".join("%d\t1\n" % t for t in targets if t in listed))
PY
[ "$(stat -c %s list)" -gt 4000000 ] || fail "the list is too small to be read in several pieces"
"$QUELMO" tsv2db res.tsv R --output-dbtype 7 -v 1 || fail "tsv2db"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"
for t in 1 8; do
  expect_status 0 "$QUELMO" filterdb R F$t --filter-file list --threads $t -v 1
  python3 "$DBTOOL" dump F$t > got; expect_same got want
  "$QUELMO" filterdb R P$t --filter-file /dev/stdin --threads $t -v 1 < list > /dev/null 2>&1 \
    || fail "a filter list from a pipe"
  python3 "$DBTOOL" dump P$t > got; expect_same got want
done
finish
