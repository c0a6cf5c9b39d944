# mergeclusters over more entries than one thread's share, in a cascade of
# three steps whose later steps name keys twice and whose entries lie in the
# data file out of key order: the merged clustering equals a fold written
# here in Python, with one thread and with eight.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
DBTOOL="$HERE/../pipeline/dbtool.py"

python3 - <<'PY' || fail "fixture"
import random
rng = random.Random(7)
n = 120000
keys = list(range(n))
with open("seq.tsv", "w") as f:
    for k in keys:
        f.write("%d\tA\n" % k)

def step(members, name, also=None):
    # clusters of 1 to 6 members, representative first, entries shuffled
    rng.shuffle(members)
    entries = []
    i = 0
    while i < len(members):
        size = rng.randint(1, 6)
        entries.append(members[i:i + size])
        i += size
    rng.shuffle(entries)
    if also:
        also(entries)
    with open(name + ".tsv", "w") as f:
        for g in entries:
            for m in g:
                f.write("%d\t%d\n" % (g[0], m))
    return entries

def nameTwice(entries):
    # every 50th entry also names a member of the next one (set cover)
    for j in range(0, len(entries) - 1, 50):
        entries[j].append(entries[j + 1][-1])

e1 = step(list(keys), "s1")
e2 = step([g[0] for g in e1], "s2", nameTwice)
step([g[0] for g in e2], "s3", nameTwice)
PY
"$QUELMO" tsv2db seq.tsv seq --output-dbtype 0 -v 1 || fail "tsv2db seq"
for s in s1 s2 s3; do "$QUELMO" tsv2db $s.tsv $s --output-dbtype 6 -v 1 || fail "tsv2db $s"; done

# The fold: entries in data-file order; step 1 appends every line to its
# representative's list, later steps move each named list (not the entry's
# own) to the end of the entry's list.
python3 - "$DBTOOL" > expected <<'PY' || fail "reference fold"
import sys
sys.path.insert(0, sys.argv[1].rsplit("/", 1)[0])
import dbtool

def entries(name):
    data = dbtool.read_data(name)
    rows = []
    for line in open(name + ".index"):
        k, o, l = line.split("\t")
        rows.append((int(o), int(k), data[int(o):int(o) + int(l)].rstrip(b"\0").decode()))
    return [(k, [int(x.split("\t")[0]) for x in text.split("\n") if x]) for o, k, text in sorted(rows)]

lists = {}
for r, ms in entries("s1"):
    lists.setdefault(r, []).extend(ms)
for s in ("s2", "s3"):
    for r, ms in entries(s):
        for m in ms:
            if m != r and lists.get(m):
                lists.setdefault(r, []).extend(lists[m])
                lists[m] = []
for r in sorted(lists):
    if lists[r]:
        print("== %d" % r)
        for m in lists[r]:
            print(m)
PY
for t in 1 8; do
  expect_status 0 "$QUELMO" mergeclusters seq m$t s1 s2 s3 --threads $t -v 1
  python3 "$DBTOOL" dump m$t > got$t
  cmp -s expected got$t || fail "$t threads: the merged clustering differs from the fold"
done
finish
