#!/usr/bin/env python3
"""Checks the alignment counts of a hit table against the aligned rows.

  alncounts.py ROWS TABLE KEY COLUMN=N...

ROWS is a table of query, target, qstart, qend, tstart, tend, qaln, taln (as
--format-output writes them). TABLE is the table under test; KEY names its six
columns that hold the same six fields (1-based, comma-separated) and each
COLUMN=N names the column N of TABLE that holds one of the counts alnlen,
mismatch, gapopen, nident, fident, pident or edits (qlen=N and tlen=N name
the columns of the sequence lengths, in residues, that --seq-id-mode 1 and 2
divide by). The counts are recounted
from qaln and taln: a column with a gap in the target row is an insertion,
one with a gap in the query row a deletion, every other column a match
(identical when the letters are equal, case aside); every run of insertions
or deletions opens one gap. fident is nident / alnlen (with --seq-id-mode 1
or 2: over the shorter or the longer sequence) cut to three decimals and
pident 100 times that, both as "%.3f" text; edits is SAM's edit distance
NM (mismatches plus inserted and deleted columns), in the table as a number
or an "NM:i:" tag. A count may differ by up to --slack (default 0; mismatch
and nident only).
Prints one line per differing row (at most 5), then the numbers of rows
compared and agreeing; exits 1 when a row differs or is not in ROWS.
"""
import sys


def recount(qaln, taln):
    identical = mismatch = openings = 0
    previous = "M"
    for q, t in zip(qaln, taln):
        kind = "I" if t == "-" else "D" if q == "-" else "M"
        if kind == "M":
            if q.upper() == t.upper():
                identical += 1
            else:
                mismatch += 1
        elif kind != previous:
            openings += 1
        previous = kind
    gaps = len(qaln) - identical - mismatch
    return {"alnlen": len(qaln), "mismatch": mismatch, "gapopen": openings, "nident": identical,
            "edits": mismatch + gaps}


def identity(counts, name, length):
    thousandths = min(1000, counts["nident"] * 1000 // length)
    return "%.3f" % (thousandths / (1000.0 if name == "fident" else 10.0))


def main(argv):
    slack = 0
    if "--slack" in argv:
        i = argv.index("--slack")
        slack = int(argv[i + 1])
        del argv[i:i + 2]
    mode = 0
    if "--seq-id-mode" in argv:
        i = argv.index("--seq-id-mode")
        mode = int(argv[i + 1])
        del argv[i:i + 2]
    rows_file, table_file, key_spec = argv[1:4]
    key_columns = [int(c) - 1 for c in key_spec.split(",")]
    count_columns = {}
    for item in argv[4:]:
        name, column = item.split("=")
        count_columns[name] = int(column) - 1
    reference = {}
    with open(rows_file) as rows:
        for line in rows:
            f = line.rstrip("\n").split("\t")
            if len(f[6]) != len(f[7]):
                sys.exit("rows of unequal length in " + rows_file + ": " + line.strip())
            reference[tuple(f[:6])] = recount(f[6], f[7])
    compared = bad = 0
    with open(table_file) as table:
        for line in table:
            f = line.rstrip("\n").split("\t")
            want = reference.get(tuple(f[c] for c in key_columns))
            compared += 1
            wrong = []
            if want is None:
                wrong.append("no aligned rows for this hit")
            else:
                lengths = [int(f[count_columns[n]]) for n in ("qlen", "tlen") if n in count_columns]
                length = want["alnlen"] if mode == 0 else min(lengths) if mode == 1 else max(lengths)
                for name, column in count_columns.items():
                    got = f[column]
                    if name in ("qlen", "tlen"):
                        continue
                    if name in ("fident", "pident"):
                        counted = identity(want, name, length)
                        if got != counted:
                            wrong.append("%s %s, counted %s" % (name, got, counted))
                        continue
                    allowed = slack if name in ("mismatch", "nident") else 0
                    if abs(int(got.replace("NM:i:", "")) - want[name]) > allowed:
                        wrong.append("%s %s, counted %d" % (name, got, want[name]))
            if wrong:
                bad += 1
                if bad <= 5:
                    print("  " + line.rstrip("\n") + ": " + "; ".join(wrong))
    print(compared, compared - bad)
    return 1 if bad or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
