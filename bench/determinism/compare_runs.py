#!/usr/bin/env python3
"""Compares the three replays of one call (ROOT.A1, ROOT.A7, ROOT.B7).

A database (NAME.index beside NAME or NAME.0, NAME.1, ...) is compared as a
reader sees it: the keys in index order and each entry's bytes; every other
file byte for byte. Paths of the copies are replaced by ROOT first."""
import os
import re
import sys

root, test, cmd = sys.argv[1], sys.argv[2], sys.argv[3]
tags = ["A1", "A7", "B7"]


run_names = {}


def norm(data, tag):
    for name in run_names.get(tag, ()):
        data = data.replace(name.encode(), b"RUN")
    return data


def norm_log(data):
    """Program output echoes the thread count and timings: mask them."""
    data = re.sub(rb"--threads [0-9]+", b"--threads N", data)
    data = re.sub(rb"(?m)^Threads\s.*$", b"Threads N", data)
    data = re.sub(rb"(?m)^.*Time for .*$", b"Time for ...", data)
    data = re.sub(rb"(?m)^Estimated memory consumption.*$", b"Estimated memory", data)
    data = re.sub(rb"([0-9]+h )?([0-9]+m )?[0-9]+s [0-9]+ms", b"TIME", data)
    # Progress bars, also where threads interleave them with other lines.
    data = re.sub(rb"[=\[\]]", b"", data)
    data = re.sub(rb"(?m)^[ >0-9]*TIME$", b"", data)
    data = re.sub(rb"\n+", b"\n", data)
    return re.sub(rb"/[0-9]{6,}/", b"/RUN/", data)


def data_files(base):
    """As the reader finds them: split files NAME.0, NAME.1, ... first."""
    out, i = [], 0
    while os.path.isfile("%s.%d" % (base, i)):
        out.append("%s.%d" % (base, i))
        i += 1
    if not out and os.path.isfile(base):
        out.append(base)
    return out


def reader_view(base, tag):
    files = data_files(base)
    data = b"".join(open(f, "rb").read() for f in files)
    view = []
    with open(base + ".index", "rb") as f:
        for line in f:
            parts = line.split(b"\t")
            if len(parts) < 3:
                return None
            key, off, ln = parts[0], int(parts[1]), int(parts[2])
            view.append((key, norm(data[off:off + ln], tag)))
    return view, files


def first_diff(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return "line %d: %r | %r" % (i + 1, x[:100], y[:100])
    return "lines %d vs %d" % (len(la), len(lb))


def describe_db(va, vb):
    ka, kb = [k for k, _ in va], [k for k, _ in vb]
    if ka != kb:
        if sorted(ka) == sorted(kb):
            return "key order differs"
        return "key sets differ (%d vs %d)" % (len(ka), len(kb))
    bad = [k for (k, x), (_, y) in zip(va, vb) if x != y]
    x = dict(va)[bad[0]]
    y = dict(vb)[bad[0]]
    kind = "line order" if sorted(x.split(b"\n")) == sorted(y.split(b"\n")) else "content"
    return "%d entries differ (%s), key %s: %s" % (len(bad), kind, bad[0].decode(), first_diff(x, y))


dirs = {t: root + "." + t for t in tags}
numeric = re.compile(r"^[0-9]{6,}$")
found = {}
for t in tags:
    found[t] = set()
    for dp, dn, fn in os.walk(dirs[t]):
        for n in fn + [d for d in dn if os.path.islink(os.path.join(dp, d))]:
            found[t].add(os.path.relpath(os.path.join(dp, n), dirs[t]))
        for d in dn:
            if numeric.match(d):
                run_names.setdefault(t, set()).add(os.path.relpath(os.path.join(dp, d), dirs[t]))
common = set.intersection(*(run_names.get(t, set()) for t in tags))
for t in tags:
    run_names[t] = sorted({os.path.basename(p) for p in run_names.get(t, set()) - common})
# real path in each copy -> compared path
real = {t: {} for t in tags}
for t in tags:
    for rel in found[t]:
        parts = [("RUN" if p in run_names[t] else p) for p in rel.split(os.sep)]
        real[t][os.sep.join(parts)] = rel
rels = set()
for t in tags:
    rels.update(real[t])
rels = {r for r in rels if not re.search(r"(^|/)RUN/\.(hash|lock)$", r)}
covered = set()
diffs = []
for rel in sorted(rels):
    if rel.endswith(".index"):
        base = rel[:-6]
        views = []
        for t in tags:
            if rel not in real[t]:
                views = None
                break
            p = os.path.join(dirs[t], real[t][rel][:-6])
            if not data_files(p):
                views = None
                break
            v = reader_view(p, t)
            if v is None:
                views = None
                break
            views.append(v[0])
            covered.update(rel[:-6] + f[len(p):] for f in v[1])
        if views is not None:
            covered.add(rel)
            for t, v in zip(tags[1:], views[1:]):
                if v != views[0]:
                    diffs.append("db %s A1 vs %s: %s" % (base, t, describe_db(views[0], v)))
for rel in sorted(rels - covered):
    got = []
    for t in tags:
        p = os.path.join(dirs[t], real[t].get(rel, "\0missing"))
        if os.path.islink(p):
            got.append(b"-> " + norm(os.readlink(p).encode(), t))
        elif os.path.isfile(p):
            got.append(norm(open(p, "rb").read(), t))
        elif os.path.isdir(p):
            got.append(b"<dir>")
        else:
            got.append(None)
    for t, g in zip(tags[1:], got[1:]):
        if g != got[0]:
            if g is None or got[0] is None:
                diffs.append("file %s A1 vs %s: missing in one" % (rel, t))
            else:
                diffs.append("file %s A1 vs %s: %s" % (rel, t, first_diff(got[0], g)))
outs = [norm_log(norm(open(root + "." + t + ".stdout", "rb").read(), t)) for t in tags]
for t, o in zip(tags[1:], outs[1:]):
    if o != outs[0]:
        diffs.append("stdout A1 vs %s: %s" % (t, first_diff(outs[0], o)))
head = "%s %s :: %s" % ("DIFF" if diffs else "SAME", test, cmd.replace(root, "ROOT"))
print(head)
for d in diffs:
    print("    " + d)
