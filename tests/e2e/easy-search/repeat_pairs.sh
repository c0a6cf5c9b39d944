# Repeats inside a better alignment's spans but on another path are other
# alignments of the pair, written as megablast writes its HSPs (the spans
# below are those blastn -task megablast gives on these fixtures; see
# repeat_pairs.py):
# - a tandem duplication of 300 nt in both of a 5-kb pair at 95%: the whole
#   pair and the two off-diagonal copies (2301-2600 x 2001-2300 and back);
# - 14 kb against itself with a 2,000-nt repeat at 85% (one copy in each
#   10-kb piece): the self line and both repeat lines;
# - a region holding a tandem repeat against a target with its copy and an
#   86% copy with indels: both copies (the tandem run's copies off the first
#   alignment once took all the seeds the search tried);
# - a genome with 5 copies of a 5.4-kb operon against its 98% copy: the
#   whole line and the 20 lines of one copy against another, by easy-search
#   and easy-linsearch alike;
# - that operon (and its reverse complement) against the genome: the 5
#   copies, by easy-linsearch as by easy-search, cut or not (linsearch's
#   index keeps a k-mer of the repeat once, so most copies share none with
#   the query of their own: they are found over the whole pair).
# The other alignments are held to --min-seq-id, -c and -e as the first
# is: each drops the repeat lines below it and keeps the whole ones.
# At 1 and 4 threads and --max-seq-len 10000 and 65535 the lines are the
# same; every count column agrees with the aligned rows, and the spans and
# scores do not change without the backtrace columns. With
# --chain-alignments 1 every line is as long as its aligned rows.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
python3 "$HERE/repeat_pairs.py"
ROWS=query,target,qstart,qend,tstart,tend,qaln,taln,alnlen,mismatch,gapopen,nident,fident,pident,bits
PLAIN=query,target,qstart,qend,tstart,tend,evalue,bits
for run in "1 10000" "4 10000" "1 65535" "4 65535"; do
    set -- $run
    expect_status 0 "$QUELMO" easy-search q.fa t.fa "r$1_$2.m8" tmp --search-type 3 -k 12 --threads "$1" \
        --max-seq-len "$2" --format-output "$ROWS"
    expect_status 0 "$QUELMO" easy-search q.fa t.fa "p$1_$2.m8" tmp --search-type 3 -k 12 --threads "$1" \
        --max-seq-len "$2" --format-output "$PLAIN"
done
expect_same r1_10000.m8 r4_10000.m8
expect_same r1_65535.m8 r4_65535.m8
expect_same p1_65535.m8 p4_65535.m8
# the cut pairs may order equal scores otherwise, never change the lines
sort r1_10000.m8 > cut.sorted
sort r1_65535.m8 > whole.sorted
expect_same cut.sorted whole.sorted
cut -f 1-6,15 r1_65535.m8 | sort > spans.sorted
cut -f 1-6,8 p1_65535.m8 | sort > plain.sorted
expect_same spans.sorted plain.sorted
python3 "$HERE/../pipeline/alncounts.py" r1_65535.m8 r1_65535.m8 1,2,3,4,5,6 alnlen=9 mismatch=10 gapopen=11 \
    nident=12 fident=13 pident=14 > counts.txt || fail "counts differ: $(cat counts.txt)"

expect_status 0 "$QUELMO" easy-search opq.fa operon.fa search.m8 tmp --search-type 3 --format-output "$ROWS"
expect_status 0 "$QUELMO" easy-linsearch opq.fa operon.fa lin.m8 tmp --search-type 3 --format-output "$ROWS"
python3 "$HERE/../pipeline/alncounts.py" lin.m8 lin.m8 1,2,3,4,5,6 alnlen=9 mismatch=10 gapopen=11 \
    nident=12 fident=13 pident=14 > counts.txt || fail "linsearch counts differ: $(cat counts.txt)"

for run in "1 10000" "4 10000" "1 65535" "4 65535"; do
    set -- $run
    expect_status 0 "$QUELMO" easy-linsearch opone.fa operon.fa "one_linsearch_$1_$2.m8" tmp --search-type 3 \
        --threads "$1" --max-seq-len "$2" --format-output "$ROWS"
done
expect_status 0 "$QUELMO" easy-search opone.fa operon.fa one_search.m8 tmp --search-type 3 --format-output "$ROWS"
expect_same one_linsearch_1_10000.m8 one_linsearch_4_10000.m8
expect_same one_linsearch_1_65535.m8 one_linsearch_4_65535.m8
python3 "$HERE/../pipeline/alncounts.py" one_linsearch_1_10000.m8 one_linsearch_1_10000.m8 1,2,3,4,5,6 alnlen=9 \
    mismatch=10 gapopen=11 nident=12 fident=13 pident=14 > counts.txt || fail "operon counts differ: $(cat counts.txt)"
python3 - one_*.m8 > one.txt <<'PY'
import sys
# megablast's spans: the query whole on each copy, on either strand
want = sorted((1, 5400, a, a + 5399) for a in (7001 + 12400 * k for k in range(5)))
for path in sys.argv[1:]:
    got = {'operon': [], 'operon_rc': []}
    for line in open(path):
        f = line.rstrip('\n').split('\t')
        q, t = sorted(map(int, f[2:4])), sorted(map(int, f[4:6]))
        got[f[0]].append((q[0], q[1], t[0], t[1]))
    for name, spans in got.items():
        if len(spans) != len(want) or any(any(abs(x - y) > 10 for x, y in zip(g, w))
                                          for g, w in zip(sorted(spans), want)):
            print('%s %s: %s, not the copies %s' % (path, name, sorted(spans), want))
PY
[ -s one.txt ] && fail "$(cat one.txt)"

python3 - r1_65535.m8 search.m8 lin.m8 > check.txt <<'PY'
import sys
copies = [7001 + 12400 * k for k in range(5)]
want = {
    'dup': [(1, 5300, 1, 5300), (2301, 2600, 2001, 2300), (2001, 2300, 2301, 2600)],
    'self': [(1, 14000, 1, 14000), (11001, 13000, 1001, 3000), (1001, 3000, 11001, 13000)],
    'second': [(1, 1960, 301, 2260), (1, 1960, 3261, 5232)],
    'copy': [(1, 67000, 1, 67000)] + [(a, a + 5399, b, b + 5399) for a in copies for b in copies if a != b],
}
for path in sys.argv[1:]:
    got = {}
    for line in open(path):
        f = line.rstrip('\n').split('\t')
        if f[0] == f[1] or f[0] == 'copy':
            got.setdefault(f[0], []).append(tuple(map(int, f[2:6])))
    for name, spans in want.items():
        if (name == 'copy') != (path != sys.argv[1]):
            continue
        for w in spans:
            if not any(all(abs(x - y) <= 10 for x, y in zip(g, w)) for g in got.get(name, [])):
                print('%s %s: no line at %s among %s' % (path, name, w, sorted(got.get(name, []))))
PY
[ -s check.txt ] && fail "$(cat check.txt)"

# the other alignments are held to the thresholds as the first is, by the
# alignment module itself (the join of pieces would hold them too)
expect_status 0 "$QUELMO" createdb q.fa qdb
expect_status 0 "$QUELMO" createdb t.fa tdb
expect_status 0 "$QUELMO" prefilter qdb tdb pref -k 12
while IFS='|' read -r name options; do
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" align qdb tdb pref "aln_$name" -a $options
    expect_status 0 "$QUELMO" convertalis qdb tdb "aln_$name" "$name.m8" \
        --format-output query,target,qstart,qend,tstart,tend,pident,qcov,tcov,evalue
    python3 - "$name" "$name.m8" >> limits.txt <<'PY'
import sys
name, path = sys.argv[1:]
whole = {'dup': (1, 5300), 'self': (1, 14000)}
seen = set()
for line in open(path):
    f = line.rstrip('\n').split('\t')
    pident, qcov, tcov, evalue = float(f[6]), float(f[7]), float(f[8]), float(f[9])
    if {'seqid': pident < 90, 'cov': min(qcov, tcov) < 0.5, 'evalue': evalue > 1e-200}[name]:
        print('%s: %s passes it' % (name, line.strip()))
    if f[0] == f[1] and (int(f[2]), int(f[3])) == whole.get(f[0]):
        seen.add(f[0])
for q in sorted(set(whole) - seen):
    print('%s: the whole %s line is lost' % (name, q))
PY
done <<'CASES'
seqid|--min-seq-id 0.9
cov|-c 0.5
evalue|-e 1e-200
CASES
[ -s limits.txt ] && fail "$(cat limits.txt)"

# hits chained as found on the 10-kb pieces: every line as long as its rows
# say, the whole self line and both repeat lines among them
expect_status 0 "$QUELMO" easy-search q.fa t.fa chained.m8 tmp --search-type 3 -k 12 --max-seq-len 10000 \
    --chain-alignments 1 --format-output "$ROWS"
python3 "$HERE/../pipeline/alncounts.py" chained.m8 chained.m8 1,2,3,4,5,6 alnlen=9 mismatch=10 gapopen=11 \
    nident=12 fident=13 pident=14 > counts.txt || fail "chained counts differ: $(cat counts.txt)"
awk -F'\t' '{ q = $4 - $3; t = $6 - $5; if (q < 0) q = -q; if (t < 0) t = -t }
    $11 == 0 && ($9 != q + 1 || $9 != t + 1) { print "chained: gapless " $1 " " $3 "-" $4 " x " $5 "-" $6 " in " $9 " columns" }
    ' chained.m8 > gapless.txt
[ -s gapless.txt ] && fail "$(cat gapless.txt)"
for span in "1	14000	1	14000" "11001	13004	1001	3004" "1001	3004	11001	13004"; do
    grep -q "^self	self	$span	" chained.m8 || fail "chained: no self line at $span"
done
finish
