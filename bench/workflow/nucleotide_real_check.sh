#!/bin/bash
# Real-data check of the nucleotide search against megablast: the H. pylori
# SJM180 contigs of Debian's ragout-examples against the Gambia94/24 genome
# (the rearranged pair of the set). Counts
# - megablast's HSPs of 300 columns or more that lie on no quelmo path:
#   an HSP lies on a path when, at 90% of its query letters (sampled every
#   25), a quelmo line of the same query, target and strand aligns that
#   letter within 64 target letters (the aligner's band) of the HSP's;
# - quelmo lines of 3,000 columns or more that hold a window of 1,000
#   columns below 70% identity (a chance path through a rearrangement);
# and prints both, with the lines of either tool.
#
#   bench/workflow/nucleotide_real_check.sh QUELMO [--threads N] [--kmer K]
#       [--workdir DIR] [--query FASTA.gz] [--target FASTA.gz]
#   (defaults: 4 threads, -k 11, a temporary work directory, the files above)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,17p' "$0"; exit 2; }
quelmo=$(readlink -f "$1"); shift
. "$here/../lib/scope.sh"
examples=/usr/share/doc/ragout/examples/H.Pylori
threads=4; kmer=11; workdir=""; query=$examples/SJM180_contigs.fasta.gz; target=$examples/references/Gambia94_24.fasta.gz
bench_options "threads kmer workdir query target" "$@"
query=$(readlink -f "$query"); target=$(readlink -f "$target")
for f in "$query" "$target"; do
    [ -f "$f" ] || { echo "$f missing (Debian ragout-examples)"; exit 2; }
done
command -v blastn > /dev/null || { echo "blastn not installed (Debian ncbi-blast+)"; exit 2; }
scope_workdir real-check "$workdir"
[ -f q.fa ] || zcat "$query" > q.fa
[ -f t.fa ] || zcat "$target" > t.fa
[ -f blast_t.ndb ] || makeblastdb -in t.fa -dbtype nucl -out blast_t > /dev/null
[ -f megablast.m8 ] || blastn -task megablast -query q.fa -db blast_t -num_threads "$threads" \
    -outfmt '6 qseqid sseqid qstart qend sstart send length' -out megablast.m8
rm -rf tmp
"$quelmo" easy-search q.fa t.fa quelmo.m8 tmp --search-type 3 -k "$kmer" --threads "$threads" -v 1 \
    --format-output query,target,qstart,qend,tstart,tend,alnlen,qaln,taln
rm -rf tmp
python3 - megablast.m8 quelmo.m8 <<'PY'
import sys
from collections import defaultdict

BAND, SAMPLE = 64, 25


def accession(name):
    # gi|1|ref|NC_1.1| (megablast) and NC_1.1 (quelmo) name one sequence
    return [f for f in name.split('|') if f][-1]

# per (query, target, minus strand): query letter -> target letters of quelmo's paths
paths = defaultdict(lambda: defaultdict(list))
long_lines = chance = 0
for line in open(sys.argv[2]):
    q, t, qs, qe, ts, te, alnlen, qaln, taln = line.rstrip('\n').split('\t')
    q, t = accession(q), accession(t)
    qs, qe, ts, te = int(qs), int(qe), int(ts), int(te)
    minus = qs > qe
    at = paths[(q, t, minus)]
    qp, tp, step = qs, ts, -1 if minus else 1
    same = []
    for a, b in zip(qaln, taln):
        same.append(a.upper() == b.upper() and a != '-')
        if a != '-':
            if b != '-':
                at[qp].append(tp)
            qp += step
        if b != '-':
            tp += 1
    if len(qaln) >= 3000:
        long_lines += 1
        window = sum(same[:1000])
        low = window < 700
        for k in range(1000, len(same)):
            window += same[k] - same[k - 1000]
            low = low or window < 700
        chance += low
missing = hsps = 0
for line in open(sys.argv[1]):
    q, t, qs, qe, ts, te, length = line.split('\t')
    q, t = accession(q), accession(t)
    qs, qe, ts, te, length = int(qs), int(qe), int(ts), int(te), int(length)
    if length < 300:
        continue
    hsps += 1
    minus = ts > te
    at = paths.get((q, t, minus), {})
    n = hit = 0
    for k in range(0, qe - qs + 1, SAMPLE):
        qp = qs + k
        # the HSP's target letter at qp, along its span
        frac = k / max(1, qe - qs)
        tp = round(ts + frac * (te - ts))
        # quelmo writes a minus-strand hit with the query backwards, the target forwards
        n += 1
        hit += any(abs(x - tp) <= BAND for x in at.get(qp, ()))
    if hit < 0.9 * n:
        missing += 1
print('megablast HSPs of 300 columns or more: %d, on no quelmo path: %d' % (hsps, missing))
print('quelmo lines of 3,000 columns or more: %d, with a 1,000-column window below 70%% identity: %d'
      % (long_lines, chance))
PY
echo "lines: megablast $(wc -l < megablast.m8), quelmo $(wc -l < quelmo.m8)"
