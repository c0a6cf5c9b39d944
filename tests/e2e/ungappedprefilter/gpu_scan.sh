# The GPU path of ungappedprefilter on emulated GPUs (quelmo-gpuemu) writes
# the same result database, byte for byte, as the CPU path on the same padded
# target: SCOPe queries against other SCOPe domains, with 1, 2 and 4 devices,
# the deferred schedule, and the modes of the searches. The CPU filter's 8-bit
# score stops at its ceiling where the GPU's 16-bit one goes on: queries with
# such hits are checked by themselves.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"
: "${QUELMO_GPUEMU:?QUELMO_GPUEMU must point at quelmo-gpuemu}"
unset QUELMO_FORCE_GPU QUELMO_FORCE_GPUSERVER QUELMO_GPUEMU_DEVICES QUELMO_GPUEMU_DEVICE_MEMORY QUELMO_GPUEMU_SCHEDULE
SCOPE=${SCOPE_DIR:-/work/shared/data/bench/scope40}/astral-40-2.07.fa
[ -r "$SCOPE" ] || { fail "SCOPe benchmark set $SCOPE missing"; finish; }

# Upper case, so that both paths read every letter as a residue; one domain in
# 80 is a query, two in 80 are targets.
awk '/^>/ { n++; print; next } { print toupper($0) }' "$SCOPE" |
    awk '/^>/ { n++ } n % 80 == 1' > q.fa
awk '/^>/ { n++; print; next } { print toupper($0) }' "$SCOPE" |
    awk '/^>/ { n++ } n % 80 == 2 || n % 80 == 43' > t.fa
make_db q.fa q
make_db t.fa t
expect_status 0 "$QUELMO" makepaddedseqdb t t_pad
expect_status 0 "$QUELMO" ungappedprefilter q t_pad cpu_all --threads 4

# Queries whose best CPU hit sits at the 8-bit ceiling (255 less the matrix
# bias) go to their own test.
python3 - <<'PY' || fail "could not split the queries"
import struct
def entries(db):
    data = open(db, 'rb').read()
    for line in open(db + '.index'):
        key, off, ln = line.split()
        yield key, data[int(off):int(off) + int(ln)]
capped, plain = [], []
for key, entry in entries('cpu_all'):
    scores = [int(l.split(b'\t')[1]) for l in entry.rstrip(b'\0').split(b'\n') if l]
    (capped if scores and max(scores) >= 245 else plain).append(key)
open('plain.keys', 'w').write(''.join(k + '\n' for k in plain))
open('capped.keys', 'w').write(''.join(k + '\n' for k in capped))
PY
[ "$(wc -l < plain.keys)" -ge 150 ] || fail "too few queries below the ceiling"
[ -s capped.keys ] || fail "the fixture has no hit at the CPU ceiling"
expect_status 0 "$QUELMO" createsubdb plain.keys q qp
expect_status 0 "$QUELMO" createsubdb capped.keys q qc
expect_status 0 "$QUELMO" ungappedprefilter qp t_pad cpu --threads 3

same_db() { # expected actual what
    for f in "" .index .dbtype; do
        cmp -s "$1$f" "$2$f" || { fail "$3: $2$f differs from $1$f"; return; }
    done
}

# gpu_run NAME DEVICES SCHEDULE [args]: quelmo-gpuemu ungappedprefilter qp t_pad NAME --gpu 1 ...
gpu_run() {
    name=$1 devices=$2 schedule=$3; shift 3
    expect_status 0 env QUELMO_GPUEMU_DEVICES="$devices" ${schedule:+QUELMO_GPUEMU_SCHEDULE=$schedule} \
        "$QUELMO_GPUEMU" ungappedprefilter qp t_pad "$name" --gpu 1 --threads 2 "$@"
}

for devices in 1 2 4; do
    gpu_run g$devices $devices ""
    same_db cpu g$devices "$devices GPUs"
done
gpu_run gd 2 deferred:5
same_db cpu gd "deferred schedule"
# QUELMO_FORCE_GPU takes the GPU path without --gpu.
expect_status 0 env QUELMO_FORCE_GPU=1 "$QUELMO_GPUEMU" ungappedprefilter qp t_pad gforce --threads 2
same_db cpu gforce "QUELMO_FORCE_GPU"
# The searches' ungapped mode runs exactly this; their mode 3 rescores the
# same hits with Smith-Waterman and keeps alignments, the same on any devices.
gpu_run m1 1 "" --prefilter-mode 1
same_db cpu m1 "--prefilter-mode 1"
gpu_run m3a 1 "" --prefilter-mode 3
gpu_run m3b 4 deferred:9 --prefilter-mode 3
[ "$(od -An -tu4 m3a.dbtype | tr -d ' ')" = 5 ] || fail "mode 3 does not write alignments"
same_db m3a m3b "mode 3 on 4 deferred GPUs"
python3 - <<'PY' || fail "mode 3 alignments are not among the ungapped hits"
def entries(db):
    data = open(db, 'rb').read()
    for line in open(db + '.index'):
        key, off, ln = line.split()
        yield key, [l.split(b'\t')[0] for l in data[int(off):int(off) + int(ln)].rstrip(b'\0').split(b'\n') if l]
hits = dict(entries('cpu'))
n = 0
for key, targets in entries('m3a'):
    assert set(targets) <= set(hits[key]), key
    n += len(targets)
assert n > 0
PY

# At the CPU ceiling the GPU writes the full score: with its scores capped the
# same way and re-sorted, the GPU lists are the CPU lists.
expect_status 0 "$QUELMO" ungappedprefilter qc t_pad cpu_c --threads 2
expect_status 0 env QUELMO_GPUEMU_DEVICES=2 "$QUELMO_GPUEMU" ungappedprefilter qc t_pad gpu_c --gpu 1
cap=$(python3 -c "
data = open('cpu_c','rb').read().split(b'\n')
print(max(int(l.split(b'\t')[1]) for l in data if l.count(b'\t') == 2))")
python3 - "$cap" <<'PY' || fail "GPU hits at the ceiling do not follow the CPU lists"
import sys
cap = int(sys.argv[1])
def entries(db):
    data = open(db, 'rb').read()
    for line in open(db + '.index'):
        key, off, ln = line.split()
        yield key, [tuple(int(x) for x in l.split(b'\t')) for l in data[int(off):int(off) + int(ln)].rstrip(b'\0').split(b'\n') if l]
cpu = dict(entries('cpu_c'))
above = 0
for key, hits in entries('gpu_c'):
    above += sum(1 for h in hits if h[1] > cap)
    capped = sorted(((t, min(s, cap), d) for t, s, d in hits), key=lambda h: (-h[1], h[0]))
    assert capped == cpu[key], key
assert above > 0, 'no GPU score above the CPU ceiling'
PY

# An identical target scores its whole diagonal: the sum of the self scores of
# 16-residue pieces, each far below the ceiling.
python3 - <<'PY'
seqs, name = {}, None
for line in open('q.fa'):
    line = line.strip()
    if line.startswith('>'):
        name = line[1:].split()[0]; seqs[name] = ''
    else:
        seqs[name] += line
name, seq = next((n, s) for n, s in seqs.items() if 120 <= len(s) <= 200 and 'X' not in s)
open('self.fa', 'w').write('>%s\n%s\n' % (name, seq))
open('pieces.fa', 'w').write(''.join('>p%d\n%s\n' % (i, seq[i:i + 16]) for i in range(0, len(seq), 16)))
PY
make_db self.fa self
make_db pieces.fa pieces
expect_status 0 "$QUELMO" makepaddedseqdb self self_pad
expect_status 0 "$QUELMO" ungappedprefilter pieces pieces piece_scores --min-ungapped-score 0
want=$(dump_result piece_scores | awk '/^== / { q = $2; next } $1 == q { s += $2 } END { print s }')
expect_status 0 "$QUELMO_GPUEMU" ungappedprefilter self self_pad self_gpu --gpu 1
got=$(dump_result self_gpu | awk '!/^== / { print $2; exit }')
[ "$want" -gt 300 ] || fail "the identity fixture must pass the ceiling ($want)"
[ "$got" = "$want" ] || fail "identity scored $got on the GPU, its diagonal sums to $want"
finish
