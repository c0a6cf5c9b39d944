# convertalis column values recomputed from the alignment rows it prints
# (qaln/taln) and the sequences, independently of the conversion code: per
# hit, alnlen, nident, mismatch, gapopen, fident, pident, the coordinates, the
# coverages and the lengths; for backtraced and score-only results, and in
# the SAM-free tabular modes that print them. fident is the identity the
# aligner stored.
. "$QUELMO_E2E_LIB"
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln -a -e 100
cols=query,target,qaln,taln,qseq,tseq,qstart,qend,qlen,tstart,tend,tlen,alnlen,nident,mismatch,gapopen,fident,pident,qcov,tcov
expect_status 0 "$QUELMO" convertalis q q aln v.tsv --format-output "$cols" --threads 2
python3 - v.tsv <<'PY' || fail "column values differ from the recomputed ones"
import re, sys
bad = 0
rows = 0
gapped = 0
for line in open(sys.argv[1]):
    f = line.rstrip("\n").split("\t")
    (q, t, qa, ta, qs, ts) = f[0:6]
    qstart, qend, qlen, tstart, tend, tlen, alnlen, nident, mismatch, gapopen = map(int, f[6:16])
    fident, pident, qcov, tcov = map(float, f[16:20])
    rows += 1
    pairs = list(zip(qa, ta))
    ids = sum(1 for a, b in pairs if a != "-" and b != "-" and a.upper() == b.upper())
    mis = sum(1 for a, b in pairs if a != "-" and b != "-" and a.upper() != b.upper())
    opens = len(re.findall(r"-+", qa)) + len(re.findall(r"-+", ta))
    gapped += opens > 0
    want = {
        "alnlen": (alnlen, len(qa)),
        "nident": (nident, ids),
        "mismatch": (mismatch, mis),
        "gapopen": (gapopen, opens),
        "qlen": (qlen, len(qs)),
        "tlen": (tlen, len(ts)),
        "query span": (qend - qstart + 1, len(qa.replace("-", ""))),
        "target span": (tend - tstart + 1, len(ta.replace("-", ""))),
        "query row": (qa.replace("-", ""), qs[qstart - 1:qend]),
        "target row": (ta.replace("-", ""), ts[tstart - 1:tend]),
    }
    # the identity is stored with three decimals, cut (not rounded)
    cut = ids / len(qa) - fident
    if not (-1e-6 <= cut < 0.001 + 1e-6):
        bad += 1
        if bad < 6: print("%s %s: fident %s for %d of %d identical" % (q, t, fident, ids, len(qa)))
    close = {
        "pident": (pident, 100.0 * fident),
        "qcov": (qcov, (qend - qstart + 1) / qlen),
        "tcov": (tcov, (tend - tstart + 1) / tlen),
    }
    for name, (got, exp) in want.items():
        if got != exp:
            bad += 1
            if bad < 6: print("%s %s: %s %s, expected %s" % (q, t, name, got, exp))
    for name, (got, exp) in close.items():
        if abs(got - exp) > 0.0005 + 1e-9:
            bad += 1
            if bad < 6: print("%s %s: %s %s, expected %.4f" % (q, t, name, got, exp))
if rows < 50 or gapped < 5:
    print("fixture: %d rows, %d with gaps" % (rows, gapped)); bad += 1
sys.exit(1 if bad else 0)
PY

# protein hits: the identity counted on the rows is the one the aligner
# stored, so fident is as it was before the counting
python3 "$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py" dump aln |
  awk -F'\t' -v OFS='\t' 'NR == FNR { name[$1] = $2; next } /^== / { split($0, w, " "); q = w[2]; next }
      { print name[q], name[$1], $5 + 1, $6 + 1, $8 + 1, $9 + 1, $3 }' q.lookup - | sort > stored
cut -f 1,2,7,8,10,11,17 v.tsv | sort > shown
[ -s stored ] || fail "no stored identities"
expect_same shown stored

# score-only results: the spans give the alignment length and mismatches are
# estimated from the identity over the shorter span
expect_status 0 "$QUELMO" align q q pref aln2 --alignment-mode 2 -e 100
expect_status 0 "$QUELMO" convertalis q q aln2 s.tsv --format-output qstart,qend,tstart,tend,alnlen,fident,mismatch,nident,gapopen
awk -F'\t' '{ span = $2 - $1; if ($4 - $3 < span) span = $4 - $3
              m = int(span * (1 - $6) + 0.5); d = $7 - m
              if ((d > 1 || d < -1) || $8 != 0 || $9 != 0 || $1 < 1 || $3 < 1) { print; bad = 1 } }
     END { exit bad }' s.tsv || fail "score-only mismatch estimate"
finish
