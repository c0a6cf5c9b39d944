#!/bin/bash
# The cost of searching long nucleotide sequences in pieces and joining the
# hits across piece ends: wall time, peak memory and what was found, for
# reads (250 nt, both strands) and a 3% mutated copy of a random genome
# (seeded) against it, at --max-seq-len 10000 (pieces, joined) and 1100000
# (no cuts); easy-linsearch of the same reads. Then the cost of the join (offsetalignment) beside the
# prefilter and align steps it follows: a pair of related synthetic genomes
# (make_genome_pair.py: shuffled, inverted blocks with indels and repeat
# families), and reads against sequences shorter than a piece (nothing to
# join). Last, several alignments per pair: contigs of two regions of the
# genome in the other order at 5%, one of them cut by a run of 20 N, against
# the genome.
#
#   bench/workflow/nucleotide_pieces_bench.sh QUELMO [--threads N] [--workdir DIR]
#       [--genome N] [--reads N] [--pair N] [--join-only]   (genome length, default
#       1000000; reads, default 20000; genome pair length, default 5000000;
#       --join-only: only the cost of the join)
# Environment: BENCH_LOCK: a lock file every timed command waits for (flock;
# the wait is not timed).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,17p' "$0"; exit 2; }
quelmo=$(readlink -f "$1"); shift
. "$here/../lib/scope.sh"
threads=8; workdir=""; genome=1000000; reads=20000; pair=5000000; join_only=""
bench_options "threads workdir genome reads pair join-only!" "$@"
scope_workdir pieces-bench "$workdir"

[ -f ref.fa ] || python3 - "$genome" "$reads" <<'PY'
import random, sys
n, count = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(51)
ref = ''.join(rng.choice('ACGT') for _ in range(n))
mut = ''.join(rng.choice([b for b in 'ACGT' if b != c]) if rng.random() < 0.03 else c for c in ref)
pair = str.maketrans('ACGT', 'TGCA')
with open('ref.fa', 'w') as f:
    f.write('>ref\n%s\n' % ref)
with open('mut.fa', 'w') as f:
    f.write('>mut\n%s\n' % mut)
with open('reads.fa', 'w') as f:
    for i in range(count):
        s = rng.randrange(n - 250)
        r = ref[s:s + 250]
        f.write('>r%d_%d\n%s\n' % (i, s + 1, r if i % 2 == 0 else r.translate(pair)[::-1]))
PY

# row QUERY MAXLEN: time and memory of easy-search, then what it found.
row() {
    rm -rf tmp
    timed "$1_$2" "$quelmo" easy-search "$1.fa" ref.fa "$1_$2.m8" tmp --search-type 3 -k 12 \
        --max-seq-len "$2" --threads "$threads" -v 1
    local timing="$(secs "$1_$2") s, $(mb "$1_$2") MB"
    if [ "$1" = reads ]; then
        # placed whole: one line over the whole read at its planted start
        found=$(awk -F'\t' '{ split($1, p, "_"); t = $9 < $10 ? $9 : $10 }
            (($7 == 1 && $8 == 250) || ($7 == 250 && $8 == 1)) && t == p[2] { print $1 }' "$1_$2.m8" | sort -u | wc -l)
        echo "reads max-seq-len $2: $timing, $found of $(grep -c '^>' reads.fa) placed whole, $(wc -l < "$1_$2.m8") lines"
    else
        echo "genome max-seq-len $2: $timing, lines: $(wc -l < "$1_$2.m8"), longest alignment $(cut -f4 "$1_$2.m8" | sort -n | tail -1)"
    fi
}
for maxlen in 10000 1100000; do
    [ -z "$join_only" ] || break
    row reads "$maxlen"
    row mut "$maxlen"
done
# the linear search of the same reads, beside easy-search's first row: its
# ungapped step spares the reads it accepts the gapped step
if [ -z "$join_only" ]; then
    rm -rf tmp
    timed linreads "$quelmo" easy-linsearch reads.fa ref.fa linreads.m8 tmp --search-type 3 --threads "$threads" -v 1
    echo "easy-linsearch reads: $(secs linreads) s, $(mb linreads) MB, $(cut -f1 linreads.m8 | sort -u | wc -l) reads with a line (easy-search: $(secs reads_10000) s)"
fi

# steps NAME: the seconds of the prefilter, align and offsetalignment steps
# in NAME.log (-v 3).
steps() {
    awk '/^(prefilter|align|offsetalignment) / { step = $1 }
        /^Time for processing/ && step != "" {
            split($0, f, " "); s = 0
            for (i = 4; i <= NF; ++i) {
                v = f[i] + 0; u = f[i]; sub(/^[0-9]+/, "", u)
                s += u == "h" ? 3600 * v : u == "m" ? 60 * v : u == "s" ? v : v / 1000
            }
            t[step] += s; step = ""
        }
        END { printf "prefilter %.2f s, align %.2f s, offsetalignment %.2f s", t["prefilter"], t["align"], t["offsetalignment"] }' "$1.log"
}
[ -f pairA.fa ] || python3 "$here/make_genome_pair.py" "$pair" pairA.fa pairB.fa
rm -rf tmp
timed pair "$quelmo" easy-search pairB.fa pairA.fa pair.m8 tmp --search-type 3 -k 12 --threads "$threads" -v 3
echo "genome pair of $pair nt: $(secs pair) s, $(mb pair) MB: $(steps pair), $(wc -l < pair.m8) lines"
# nothing to join: the reads against the genome cut into sequences of 5,000
[ -f short.fa ] || awk '!/^>/ { for (i = 1; i + 4999 <= length($0); i += 5000) print ">s" i "\n" substr($0, i, 5000) }' \
    ref.fa > short.fa
rm -rf tmp
timed short "$quelmo" easy-search reads.fa short.fa short.m8 tmp --search-type 3 -k 12 --threads "$threads" -v 3
echo "reads against sequences of 5000 nt (nothing to join): $(secs short) s: $(steps short)"
# several alignments per pair: 200 contigs of 2 x 3,000 nt (two places of the
# genome in the other order, 5% substituted, a run of 20 N in the second)
[ -f regions.fa ] || python3 - <<'PY'
import random
rng = random.Random(52)
ref = ''.join(l.strip() for l in open('ref.fa') if not l.startswith('>'))
other = lambda c: rng.choice([b for b in 'ACGT' if b != c])
with open('regions.fa', 'w') as f:
    for i in range(200):
        a, b = rng.randrange(len(ref) - 3000), rng.randrange(len(ref) - 3000)
        s = ref[b:b + 3000] + ref[a:a + 1500] + 'N' * 20 + ref[a + 1520:a + 3000]
        f.write('>c%d\n%s\n' % (i, ''.join(other(c) if rng.random() < 0.05 else c for c in s)))
PY
rm -rf tmp
timed regions "$quelmo" easy-search regions.fa ref.fa regions.m8 tmp --search-type 3 -k 12 --threads "$threads" -v 3
# covered: the contigs whose lines of 1,000 columns or more hold all but
# 100 of their letters (the three regions, as two or three alignments)
echo "several alignments per pair, 200 contigs of 6000 nt with three regions: $(secs regions) s: $(steps regions)," \
    "$(wc -l < regions.m8) lines, $(awk -F'\t' '$4 >= 1000 { n[$1] += ($8 > $7 ? $8 - $7 : $7 - $8) + 1 }
        END { for (q in n) k += n[q] >= 5900; print k + 0 }' regions.m8) of 200 contigs covered"
