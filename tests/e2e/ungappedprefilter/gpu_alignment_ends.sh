# --prefilter-mode 3 on emulated GPUs (quelmo-gpuemu) writes alignments whose
# ends lie inside both sequences: SCOPe domains of 20 to 400 residues and two
# longer than 1,024 (query lengths across the tile widths of the Smith-Waterman
# kernels, single and multi tile) against themselves and others. A sequence
# against itself ends in its last residue on both sides; against a target that
# holds its last 40 residues and more, in its last residue and the 40th of the
# target, where the columns past the query tie with the best cell.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"
: "${QUELMO_GPUEMU:?QUELMO_GPUEMU must point at quelmo-gpuemu}"
SCOPE=${SCOPE_DIR:-/work/shared/data/bench/scope40}/astral-40-2.07.fa
[ -r "$SCOPE" ] || { fail "SCOPe benchmark set $SCOPE missing"; finish; }

# One domain for each length step of 7 between 20 and 400 residues and the
# first two past the largest single tile (1,024), upper case and without X,
# shortest first; every third one and the long ones are also queries.
awk '/^>/ { if (h != "") print h "\t" s; h = $0; s = ""; next } { s = s toupper($0) } END { print h "\t" s }' \
    "$SCOPE" | awk -F'\t' '$2 !~ /X/ && ((length($2) >= 20 && length($2) <= 400 && !seen[int(length($2) / 7)]++) ||
                                       (length($2) > 1024 && long++ < 2)) { print length($2) "\t" $0 }' |
    sort -n -k1,1 | cut -f2- > picked.tsv
awk -F'\t' 'NR % 3 == 1 || length($2) > 1024 { print $1 "\n" $2 }' picked.tsv > q.fa
# Targets: the domains, and per query its last 40 residues (or all of it)
# followed by the next domain (the best cell ends the query inside the target,
# and its diagonal runs on through the columns past the query).
awk -F'\t' 'function emit(next_seq) { if (query) print ">tail_" name "\n" tail next_seq }
    { print $1 "\n" $2; emit($2); if (NR == 1) first = $2
      split(substr($1, 2), w, " "); name = w[1]; tail = substr($2, length($2) - 39)
      query = NR % 3 == 1 || length($2) > 1024 }
    END { emit(first) }' \
    picked.tsv > t.fa
make_db q.fa q
make_db t.fa t
expect_status 0 "$QUELMO" makepaddedseqdb t t_pad --mask 0
expect_status 0 env QUELMO_GPUEMU_DEVICES=2 "$QUELMO_GPUEMU" ungappedprefilter q t_pad aln --gpu 1 \
    --prefilter-mode 3 --comp-bias-corr 0 --threads 2
[ "$(od -An -tu4 aln.dbtype | tr -d ' ')" = 5 ] || fail "mode 3 does not write alignments"

python3 - <<'PY' || fail "alignment ends outside the sequences"
# key -> (name, length); the padded database numbers its entries anew.
def lengths(fasta, db):
    heads = [l.split()[0][1:] for l in open(fasta) if l.startswith('>')]
    seqs = [l.strip() for l in open(fasta) if not l.startswith('>')]
    names = dict(zip(heads, seqs))
    lookup = {}
    for line in open(db + '.lookup'):
        key, name = line.split('\t')[:2]
        lookup[key] = (name, len(names[name]))
    return lookup
qs_, ts_ = lengths('q.fa', 'q'), lengths('t.fa', 't_pad')
qlen = {k: v[1] for k, v in qs_.items()}
tlen = {k: v[1] for k, v in ts_.items()}
assert len(tlen) >= 50 and min(qlen.values()) < 32 and sum(l > 1024 for l in qlen.values()) == 2, 'fixture lengths'
data = open('aln', 'rb').read()
records = selfs = tails = 0
bad = []
for line in open('aln.index'):
    qkey, off, ln = line.split()
    for rec in data[int(off):int(off) + int(ln)].rstrip(b'\0').decode().splitlines():
        f = rec.split('\t')
        tkey = f[0]
        qs, qe, ql, ts, te, tl = (int(x) for x in f[4:10])
        records += 1
        if not (ql == qlen[qkey] and tl == tlen[tkey] and 0 <= qs <= qe < ql and 0 <= ts <= te < tl):
            bad.append(rec)
        if ts_[tkey][0] == qs_[qkey][0]:
            selfs += 1
            if (qe, te) != (ql - 1, tl - 1):
                bad.append('self hit not at the corner: ' + rec)
        if ts_[tkey][0] == 'tail_' + qs_[qkey][0]:
            tails += 1
            if (qe, te) != (ql - 1, min(ql, 40) - 1):
                bad.append('tail hit not at the end of the tail: ' + rec)
assert records > len(qlen) and selfs == len(qlen) and tails == len(qlen), (records, selfs, tails)
assert not bad, '%d of %d records, e.g. query %s' % (len(bad), records, bad[:3])
PY
finish
