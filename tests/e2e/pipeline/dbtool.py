#!/usr/bin/env python3
"""Reads quelmo databases from the outside for the pipeline end-to-end tests.

A database is NAME (or the numbered data files NAME.0, NAME.1, ... whose offsets
run on across files), NAME.index (key TAB offset TAB length per line) and
NAME.dbtype (one little-endian 32-bit word: base type in bits 0-15, bit 31 for
zstd-framed entries). Written independently of the storage code so that a fault
there cannot hide itself.

  dbtool.py check NAME [TYPE]   type word, index inside the data, entry ends;
                                prints one line per fault, exit 1 on any
  dbtool.py dump NAME           entries in key order as "== key" + text, NULs dropped
  dbtool.py type NAME           the base type number
  dbtool.py spoil SRC DST TEXT  DST: the entries of plain SRC in key order, one
                                data file, the last key's entry replaced by
                                TEXT (a corrupt last entry), SRC's type word
  dbtool.py hits PREF QDB TDB   prefilter lines: three integer columns, known
                                targets, self hit first, score order
  dbtool.py alns ALN QDB TDB [PREF] [--any-order]
                                alignment lines: columns and number forms,
                                lengths, positions, backtrace spans, identity
                                recomputed from the residues, e-value order
                                (unless --any-order); with PREF every target
                                must be a candidate
"""
import os
import re
import struct
import sys


def data_files(name):
    if os.path.exists(name + ".0"):
        files, k = [], 0
        while os.path.exists("%s.%d" % (name, k)):
            files.append("%s.%d" % (name, k))
            k += 1
        return files
    return [name] if os.path.exists(name) else []


def read_data(name):
    return b"".join(open(f, "rb").read() for f in data_files(name))


def read_type(name):
    raw = open(name + ".dbtype", "rb").read()
    if len(raw) != 4:
        raise ValueError("%s.dbtype has %d bytes, not 4" % (name, len(raw)))
    return struct.unpack("<I", raw)[0]


def read_index(name):
    rows = []
    with open(name + ".index", "rb") as f:
        text = f.read()
    if text and not text.endswith(b"\n"):
        raise ValueError("%s.index: last line lacks its newline" % name)
    for n, line in enumerate(text.split(b"\n")[:-1], 1):
        cols = line.split(b"\t")
        if len(cols) != 3 or not all(c.isdigit() for c in cols):
            raise ValueError("%s.index line %d is not key TAB offset TAB length: %r" % (name, n, line))
        rows.append(tuple(int(c) for c in cols))
    return rows


def check(name, want_type=None):
    faults = []
    try:
        word = read_type(name)
        rows = read_index(name)
    except (OSError, ValueError) as e:
        print(e)
        return 1
    base, compressed = word & 0xFFFF, bool(word & 0x80000000)
    if want_type is not None and base != want_type:
        faults.append("type %d, expected %d" % (base, want_type))
    data = read_data(name)
    keys = [r[0] for r in rows]
    if len(set(keys)) != len(keys):
        faults.append("duplicate keys in the index")
    for key, off, length in rows:
        if length == 0:
            faults.append("key %d: zero-length entry" % key)
            continue
        if compressed:
            if off + 4 > len(data):
                faults.append("key %d: offset %d beyond data size %d" % (key, off, len(data)))
                continue
            p = struct.unpack("<I", data[off:off + 4])[0]
            end = off + 4 + p + 1
            if end > len(data):
                faults.append("key %d: framed entry ends at %d beyond %d" % (key, end, len(data)))
            elif data[end - 1] not in (0x00, 0xFF):
                faults.append("key %d: frame flag byte %#x" % (key, data[end - 1]))
        elif off + length > len(data):
            faults.append("key %d: entry %d+%d beyond data size %d" % (key, off, length, len(data)))
        elif data[off + length - 1] != 0:
            faults.append("key %d: entry does not end with NUL" % key)
        elif 0 in data[off:off + length - 1]:
            faults.append("key %d: NUL inside the entry" % key)
    for f in faults[:20]:
        print("%s: %s" % (name, f))
    return 1 if faults else 0


def dump(name):
    data = read_data(name)
    out = sys.stdout.buffer
    for key, off, length in sorted(read_index(name)):
        out.write(b"== %d\n" % key)
        out.write(data[off:off + length].replace(b"\0", b""))
    return 0


def entries(name):
    """key -> entry text without its NUL (plain databases only)."""
    data = read_data(name)
    return {k: data[o:o + n - 1].decode("latin-1") for k, o, n in read_index(name)}


def spoil(src, dst, text):
    data = read_data(src)
    rows = sorted(read_index(src))
    out, index = bytearray(), []
    for n, (key, off, length) in enumerate(rows):
        entry = text.encode() + b"\0" if n == len(rows) - 1 else data[off:off + length]
        index.append("%d\t%d\t%d\n" % (key, len(out), len(entry)))
        out += entry
    open(dst, "wb").write(out)
    open(dst + ".index", "w").write("".join(index))
    open(dst + ".dbtype", "wb").write(open(src + ".dbtype", "rb").read())
    return 0


def sequences(name):
    return {k: v.rstrip("\n").upper() for k, v in entries(name).items()}


INT = re.compile(r"-?(0|[1-9][0-9]*)$")
UINT = re.compile(r"(0|[1-9][0-9]*)$")
SEQID = re.compile(r"(0\.[0-9]{3}|1\.000)$")
EVAL = re.compile(r"[0-9]\.[0-9]{3}E[+-][0-9]{2,3}$")
BT = re.compile(r"([0-9]*)([MID])")


def report(faults):
    for f in faults[:20]:
        print(f)
    if len(faults) > 20:
        print("... %d faults in all" % len(faults))
    return 1 if faults else 0


def hits(pref, qdb, tdb):
    faults = []
    qkeys, tkeys = set(entries(qdb)), set(entries(tdb))
    for q, text in entries(pref).items():
        if q not in qkeys:
            faults.append("query %d: not a key of %s" % (q, qdb))
        lines = text.split("\n")
        if lines[-1] != "":
            faults.append("query %d: entry does not end with a newline" % q)
        lines = lines[:-1]
        seen, prev = set(), None
        for i, line in enumerate(lines):
            cols = line.split("\t")
            if len(cols) != 3 or not UINT.match(cols[0]) or not all(INT.match(c) for c in cols[1:]):
                faults.append("query %d: bad hit line %r" % (q, line))
                continue
            t, score, diag = int(cols[0]), int(cols[1]), int(cols[2])
            if t not in tkeys:
                faults.append("query %d: target %d not in %s" % (q, t, tdb))
            if t in seen:
                faults.append("query %d: target %d listed twice" % (q, t))
            seen.add(t)
            if not -32768 <= diag <= 32767:
                faults.append("query %d: diagonal %d out of 16 bits" % (q, diag))
            if t == q and qdb == tdb:
                if i != 0 or diag != 0 or score not in (255, 65535):
                    faults.append("query %d: self hit %r not first with diagonal 0" % (q, line))
                continue
            order = (-abs(score), t)
            if prev is not None and order < prev:
                faults.append("query %d: line %r out of score order" % (q, line))
            prev = order
        if q in tkeys and qdb == tdb and q not in seen:
            faults.append("query %d: no self hit" % q)
    return report(faults)


def candidates(pref):
    return {q: {int(l.split("\t")[0]) for l in text.splitlines()} for q, text in entries(pref).items()}


def alns(aln, qdb, tdb, pref=None, ordered=True):
    faults = []
    qseq, tseq = sequences(qdb), sequences(tdb)
    cand = candidates(pref) if pref else None
    for q, text in entries(aln).items():
        if q not in qseq:
            faults.append("query %d: not a key of %s" % (q, qdb))
            continue
        lines = text.split("\n")
        if lines[-1] != "":
            faults.append("query %d: entry does not end with a newline" % q)
        prev = None
        for line in lines[:-1]:
            c = line.split("\t")
            where = "query %d line %r" % (q, line)
            if len(c) not in (10, 11, 14, 15):
                faults.append("%s: %d columns" % (where, len(c)))
                continue
            if not (UINT.match(c[0]) and INT.match(c[1]) and SEQID.match(c[2]) and EVAL.match(c[3])
                    and all(INT.match(x) for x in c[4:10 if len(c) < 14 else 14])):
                faults.append("%s: a column is not in its number form" % where)
                continue
            t = int(c[0])
            qs, qe, ql, ts, te, tl = (int(x) for x in c[4:10])
            if t not in tseq:
                faults.append("%s: unknown target" % where)
                continue
            if cand is not None and t not in cand.get(q, ()):
                faults.append("%s: target was no prefilter candidate" % where)
            if ql != len(qseq[q]) or tl != len(tseq[t]):
                faults.append("%s: lengths, expected %d and %d" % (where, len(qseq[q]), len(tseq[t])))
            if qs == -1 and ts == -1:  # score only: ends without starts
                qs, ts = 0, 0
            if not (0 <= qs <= qe < ql) or not (0 <= min(ts, te) and max(ts, te) < tl):
                faults.append("%s: positions outside the sequences" % where)
                continue
            key = (float(c[3]), -int(c[1]))
            if ordered and prev is not None and key < prev:
                faults.append("%s: out of e-value order" % where)
            prev = key
            if len(c) in (11, 15) and ts <= te:
                bt = c[-1]
                runs = [(int(n) if n else 1, op) for n, op in BT.findall(bt)]
                if "".join("%s%s" % r for r in BT.findall(bt)) != bt or not runs:
                    faults.append("%s: malformed backtrace" % where)
                    continue
                if runs[0][1] != "M" or runs[-1][1] != "M":
                    faults.append("%s: backtrace does not start and end with M" % where)
                i, j, same, cols = qs, ts, 0, 0
                for n, op in runs:
                    for _ in range(n):
                        if op == "M":
                            same += i < len(qseq[q]) and j < len(tseq[t]) and qseq[q][i] == tseq[t][j]
                        i += op != "D"
                        j += op != "I"
                        cols += 1
                if i != qe + 1 or j != te + 1:
                    faults.append("%s: backtrace ends at %d,%d" % (where, i - 1, j - 1))
                elif abs(float(c[2]) - same / cols) > 0.0015:
                    faults.append("%s: identity, %d of %d columns identical" % (where, same, cols))
    return report(faults)


def main(argv):
    if len(argv) == 5 and argv[1] == "hits":
        return hits(argv[2], argv[3], argv[4])
    if len(argv) >= 5 and argv[1] == "alns":
        args = [a for a in argv[2:] if a != "--any-order"]
        if len(args) in (3, 4):
            return alns(*args, ordered="--any-order" not in argv)
    if len(argv) >= 3 and argv[1] == "check":
        return check(argv[2], int(argv[3]) if len(argv) > 3 else None)
    if len(argv) == 3 and argv[1] == "dump":
        return dump(argv[2])
    if len(argv) == 5 and argv[1] == "spoil":
        return spoil(argv[2], argv[3], argv[4])
    if len(argv) == 3 and argv[1] == "type":
        print(read_type(argv[2]) & 0xFFFF)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
