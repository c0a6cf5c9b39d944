# Reverse-strand hits of a bi-directional prefilter input (a negative score):
# the target is the reverse complement of a stretch of the query. align and
# rescorediagonal write such a hit on the query's own strand: the query span
# in forward positions, the target span running backwards, and (align) a
# backtrace that walks from (qstart, tstart) to (qend, tend) pairing each
# query base with the complement of its target base. One row per aligner and
# target: with a gap (insertion, deletion) and without.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/dbdump.inc"

python3 - <<'PY'
import random
rng = random.Random(7)
q = ''.join(rng.choice('ACGT') for _ in range(400))
rc = lambda s: s.translate(str.maketrans('ACGT', 'TGCA'))[::-1]
seg = q[60:300]
targets = dict(plain=seg, ins=seg[:100] + 'GG' + seg[100:], dele=seg[:120] + seg[123:])
open('q.fa', 'w').write('>q\n%s\n' % q)
for name, s in targets.items():
    open('%s.fa' % name, 'w').write('>%s\n%s\n' % (name, rc(s)))
PY
# One prefilter entry for query key 0: target 0 on the reverse strand, on the
# diagonal of the reverse complement of the query (400 - 300 = 100).
printf '0\t-30\t100\n\000' > bpref
printf '0\t0\t12\n' > bpref.index
printf '\016\000\000\000' > bpref.dbtype
expect_status 0 "$QUELMO" createdb q.fa q -v 1

# check RESULT TARGET GAP: the record of the pair, in the convention above;
# GAP is the letter that must show in the backtrace ("" for none).
check() {
    dump_db "$1" > "$1.txt"
    python3 - "$1.txt" "$2.fa" "$3" <<'PY' || fail "$1: $(cat "$1.txt")"
import re
import sys
cols = open(sys.argv[1]).read().split('\n')[0].split('\t')
q = open('q.fa').read().split('\n')[1]
t = open(sys.argv[2]).read().split('\n')[1]
qs, qe, ts, te = int(cols[4]), int(cols[5]), int(cols[7]), int(cols[8])
bt = ''.join(op * int(n) for n, op in re.findall('([0-9]+)([MID])', cols[10]))
assert (qs, qe) == (60, 299), (qs, qe)
assert (ts, te) == (len(t) - 1, 0), (ts, te)
assert sys.argv[3] in bt, bt
pair = dict(A='T', C='G', G='C', T='A')
i, j, same, m = qs, ts, 0, 0
for c in bt:
    if c == 'M':
        same += pair[q[i]] == t[j]
        m += 1
    if c in 'MI':
        i += 1
    if c in 'MD':
        j -= 1
assert (i - 1, j + 1) == (qe, te), (i - 1, j + 1)
assert same >= 0.98 * m, (same, m)
PY
}

for target in plain ins dele; do
    expect_status 0 "$QUELMO" createdb "$target.fa" "$target" -v 1
    expect_status 0 "$QUELMO" align q "$target" bpref "aln_$target" -a
done
check aln_plain plain ""
check aln_ins ins D
check aln_dele dele I
expect_status 0 "$QUELMO" rescorediagonal q plain bpref rd --rescore-mode 2 -a
check rd plain ""
finish
