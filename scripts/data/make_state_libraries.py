#!/usr/bin/env python3
"""Builds quelmo's own 8-, 32- and 255-state profile-state libraries.

The libraries are alphabets of amino-acid distributions used to discretise
profile columns (ProfileStates). They are written in the same text format as
cs219.lib ("ContextLibrary" header, one "ContextProfile" record per state,
probabilities stored as round(-1000 * log2 p) in the column order
A R N D C Q E G H I L K M F P S T W Y V).

Method (deterministic, no random numbers):
  * 8 and 32 states: weighted k-means clustering of the 219 states of cs219.lib,
    each state weighted by its prior.
  * 255 states: weighted k-means clustering of the 4000 pseudo-count
    distributions of the context library K4000.crf (softmax of the PC row),
    each weighted by exp(BIAS) of its state, because 255 exceeds 219.
  The divergence is the Kullback-Leibler divergence KL(member || centre); a
  centre is the weighted mean of its members (the minimiser of that divergence).
  Seeding is weighted farthest-point: the heaviest distribution first, then
  repeatedly the one with the largest weight * divergence to its nearest centre.
  Lloyd iterations run until the assignment stops changing (at most 100).
  A cluster that falls empty is re-seeded with the worst-served distribution.

Output: data/libPolished_8.lib (priors = cluster weights, summing to 1),
data/ExpOpt3_8_polished_cs32.lib and data/Library255_may17.lib (PRIOR 0 for
every state: the loader derives priors from the background, as it does for
libraries without priors). The file names fix the embedded symbol names.

Usage: scripts/data/make_state_libraries.py   (reads and writes data/)
"""
import math
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DATA = os.path.join(ROOT, "data")
COLUMNS = "A R N D C Q E G H I L K M F P S T W Y V".split()
FLOOR = 1e-12


def read_cs219(path):
    """(prior, 20 probabilities in file column order) per state."""
    states = []
    prior = None
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "PRIOR":
                prior = float(fields[1])
            elif fields[0] == "1" and len(fields) == 21:
                probs = [2.0 ** (-int(v) / 1000.0) for v in fields[1:]]
                total = sum(probs)
                states.append((prior, [p / total for p in probs]))
    return states


def read_crf_pseudo_counts(path):
    """(exp(bias), softmax of the PC row) per state, PC values in file column order."""
    states = []
    bias = None
    with open(path) as f:
        for line in f:
            if line.startswith("BIAS"):
                bias = float(line.split("\t")[1])
            elif line.startswith("PC\t"):
                logs = [int(v) / 1000.0 for v in line.rstrip("\n").split("\t")[1:21]]
                top = max(logs)
                exps = [math.exp(v - top) for v in logs]
                total = sum(exps)
                states.append((math.exp(bias), [e / total for e in exps]))
    return states


def kl_terms(points):
    """Per point: (sum p log p, p)."""
    return [sum(p * math.log(p) for p in dist if p > 0.0) for _, dist in points]


def divergence(dist, negentropy, log_centre):
    return negentropy - sum(p * lc for p, lc in zip(dist, log_centre))


def centre_logs(centre):
    return [math.log(max(c, FLOOR)) for c in centre]


def cluster(points, k):
    weights = [w for w, _ in points]
    dists = [d for _, d in points]
    negent = kl_terms(points)
    n = len(points)
    first = max(range(n), key=lambda i: (weights[i], -i))
    centres = [list(dists[first])]
    nearest = [divergence(dists[i], negent[i], centre_logs(centres[0])) for i in range(n)]
    while len(centres) < k:
        pick = max(range(n), key=lambda i: (weights[i] * nearest[i], -i))
        centres.append(list(dists[pick]))
        logs = centre_logs(centres[-1])
        for i in range(n):
            nearest[i] = min(nearest[i], divergence(dists[i], negent[i], logs))

    assignment = [-1] * n
    for _ in range(100):
        logs = [centre_logs(c) for c in centres]
        changed = False
        served = [0.0] * n
        for i in range(n):
            best, best_d = 0, float("inf")
            for j in range(k):
                d = divergence(dists[i], negent[i], logs[j])
                if d < best_d:
                    best, best_d = j, d
            served[i] = best_d
            if assignment[i] != best:
                assignment[i] = best
                changed = True
        sums = [[0.0] * 20 for _ in range(k)]
        mass = [0.0] * k
        for i in range(n):
            j = assignment[i]
            mass[j] += weights[i]
            for a in range(20):
                sums[j][a] += weights[i] * dists[i][a]
        for j in range(k):
            if mass[j] > 0.0:
                centres[j] = [s / mass[j] for s in sums[j]]
            else:
                worst = max(range(n), key=lambda i: (weights[i] * served[i], -i))
                centres[j] = list(dists[worst])
                assignment[worst] = j
                served[worst] = 0.0
                changed = True
        if not changed:
            break
    mass = [0.0] * k
    for i in range(n):
        mass[assignment[i]] += weights[i]
    total = sum(mass)
    return centres, [m / total for m in mass]


def encode(p):
    return max(0, int(round(-1000.0 * math.log2(max(p, 2.0 ** -60)))))


def write_library(path, centres, priors, with_priors):
    out = ["ContextLibrary", "SIZE\t%d" % len(centres), "LENG\t1"]
    # Heaviest states first, so the order does not depend on the seeding.
    order = sorted(range(len(centres)), key=lambda j: (-priors[j], centres[j]))
    for j in order:
        out.append("ContextProfile")
        out.append("PRIOR\t%s" % (("%.8g" % priors[j]) if with_priors else "0"))
        if with_priors:
            out.append("COLOR\t0.50,0.50,0.50")
        out.append("ISLOG\tF")
        out.append("LENG\t1")
        out.append("ALPH\t20")
        out.append("PROBS\t" + "\t".join(COLUMNS))
        out.append("1\t" + "\t".join(str(encode(p)) for p in centres[j]))
        out.append("//")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    cs219 = read_cs219(os.path.join(DATA, "cs219.lib"))
    crf = read_crf_pseudo_counts(os.path.join(DATA, "K4000.crf"))
    if len(cs219) != 219 or len(crf) != 4000:
        sys.exit("unexpected input libraries: run scripts/data/copy_hhsuite_libs.sh first")
    for k, points, name, with_priors in ((8, cs219, "libPolished_8.lib", True),
                                         (32, cs219, "ExpOpt3_8_polished_cs32.lib", False),
                                         (255, crf, "Library255_may17.lib", False)):
        centres, priors = cluster(points, k)
        write_library(os.path.join(DATA, name), centres, priors, with_priors)
        print("wrote %s (%d states)" % (name, k))


if __name__ == "__main__":
    main()
