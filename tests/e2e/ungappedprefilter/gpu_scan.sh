# The GPU path of ungappedprefilter on emulated GPUs (quelmo-gpuemu) writes
# the same result database, byte for byte, as the CPU path on the same padded
# target: 216 short SCOPe domains against 54 others, with 1, 2 and 4 devices,
# the deferred schedule, QUELMO_FORCE_GPU and the searches' two GPU modes.
# Where the two paths' arithmetic differs, the case is checked by itself: the
# CPU filter's 8-bit score stops at a ceiling where the GPU's goes on. Both
# score masked residues of the padded target as X.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"
: "${QUELMO_GPUEMU:?QUELMO_GPUEMU must point at quelmo-gpuemu}"
SCOPE=${SCOPE_DIR:-/work/shared/data/bench/scope40}/astral-40-2.07.fa
[ -r "$SCOPE" ] || { fail "SCOPe benchmark set $SCOPE missing"; finish; }

# Upper case, 30 to 70 residues (the emulated kernels are slow); queries and
# targets are different domains.
awk '/^>/ { if (h != "") print h "\t" s; h = $0; s = ""; next } { s = s toupper($0) } END { print h "\t" s }' \
    "$SCOPE" | awk -F'\t' 'length($2) >= 30 && length($2) <= 70' > short.tsv
awk -F'\t' 'NR % 6 == 1 { print $1 "\n" $2 }' short.tsv > q.fa
awk -F'\t' 'NR % 24 == 4 { print $1 "\n" $2 }' short.tsv > t.fa
make_db q.fa q
make_db t.fa t
awk '/^>/ { n++ } n <= 60' q.fa > qs.fa
make_db qs.fa qs
expect_status 0 "$QUELMO" makepaddedseqdb t t_pad --mask 0
expect_status 0 "$QUELMO" ungappedprefilter q t_pad cpu --threads 3
[ "$(wc -l < cpu.index)" -eq 216 ] || fail "fixture: not 216 queries"

same_db() { # expected actual what
    for f in "" .index .dbtype; do
        cmp -s "$1$f" "$2$f" || { fail "$3: $2$f differs from $1$f"; return; }
    done
}

# gpu DEVICES SCHEDULE QUERIES TARGET OUT [options]: quelmo-gpuemu ungappedprefilter on emulated devices.
gpu() {
    devices=$1 schedule=$2 queries=$3 target=$4 out=$5; shift 5
    expect_status 0 env QUELMO_GPUEMU_DEVICES="$devices" ${schedule:+QUELMO_GPUEMU_SCHEDULE=$schedule} \
        "$QUELMO_GPUEMU" ungappedprefilter "$queries" "$target" "$out" --threads 2 "$@"
}

# The searches' ungapped GPU mode (--prefilter-mode 1) is this scan.
gpu 1 "" q t_pad g1 --gpu 1 --prefilter-mode 1
same_db cpu g1 "1 GPU"
gpu 2 "" q t_pad g2 --gpu 1
same_db cpu g2 "2 GPUs"
# QUELMO_FORCE_GPU makes --gpu 1 the default.
expect_status 0 env QUELMO_FORCE_GPU=1 QUELMO_GPUEMU_DEVICES=4 "$QUELMO_GPUEMU" ungappedprefilter q t_pad g4 --threads 2
same_db cpu g4 "4 GPUs (QUELMO_FORCE_GPU)"
gpu 2 deferred:5 q t_pad gd --gpu 1
same_db cpu gd "deferred schedule"

# Device memory: 64 MiB still hold the working set and the whole database;
# 8 MiB do not hold the working set's reduce arrays: a clear error. (The
# library streams batches of 128 MiB, so a database this small never streams;
# the engine's tests stream with small batches.)
expect_status 0 "$QUELMO" ungappedprefilter qs t_pad cpu_s --threads 2
expect_status 0 env QUELMO_GPUEMU_DEVICES=2 QUELMO_GPUEMU_DEVICE_MEMORY=67108864 \
    "$QUELMO_GPUEMU" ungappedprefilter qs t_pad g64 --gpu 1 --threads 2
same_db cpu_s g64 "64 MiB devices"
expect_status 1 env QUELMO_GPUEMU_DEVICE_MEMORY=8388608 "$QUELMO_GPUEMU" ungappedprefilter qs t_pad g8 --gpu 1
expect_contains err "SimpleAllocator: Failed to allocate"

# The searches' other GPU mode rescores the ungapped hits with Smith-Waterman
# and keeps alignments: the same on any devices and schedule, and only targets
# among the ungapped hits.
gpu 1 "" qs t_pad m3a --gpu 1 --prefilter-mode 3
gpu 2 deferred:9 qs t_pad m3b --gpu 1 --prefilter-mode 3
[ "$(od -An -tu4 m3a.dbtype | tr -d ' ')" = 5 ] || fail "mode 3 does not write alignments"
same_db m3a m3b "mode 3 on 2 deferred GPUs"
python3 - <<'PY' || fail "mode 3 alignments are not among the ungapped hits"
def targets(db):
    data = open(db, 'rb').read()
    for line in open(db + '.index'):
        key, off, ln = line.split()
        yield key, {l.split(b'\t')[0] for l in data[int(off):int(off) + int(ln)].rstrip(b'\0').split(b'\n') if l}
hits = dict(targets('cpu'))
aligned = dict(targets('m3a'))
assert aligned.keys() <= hits.keys() and len(aligned) == 60
assert all(aligned[k] <= hits[k] for k in aligned)
assert sum(len(v) for v in aligned.values()) > 0
PY

# The CPU's 8-bit ungapped score stops at 255 less the matrix bias; the GPU
# writes the whole score. Targets as queries meet themselves: with the GPU's
# scores capped the same way and re-sorted, the lists are the CPU's.
awk '/^>/ { n++ } n <= 20' t.fa > tq.fa
make_db tq.fa tq
expect_status 0 "$QUELMO" ungappedprefilter tq t_pad cpu_c --threads 2
gpu 2 "" tq t_pad gpu_c --gpu 1
python3 - <<'PY' || fail "GPU hits at the ceiling do not follow the CPU lists"
def entries(db):
    data = open(db, 'rb').read()
    for line in open(db + '.index'):
        key, off, ln = line.split()
        body = data[int(off):int(off) + int(ln)].rstrip(b'\0')
        yield key, [tuple(int(x) for x in l.split(b'\t')) for l in body.split(b'\n') if l]
cpu = dict(entries('cpu_c'))
cap = max(h[1] for hits in cpu.values() for h in hits)
assert 240 <= cap <= 255, cap
above = 0
for key, hits in entries('gpu_c'):
    above += sum(1 for h in hits if h[1] > cap)
    capped = sorted(((t, min(s, cap), d) for t, s, d in hits), key=lambda h: (-h[1], h[0]))
    assert capped == cpu[key], key
assert above >= 5, 'too few GPU scores above the CPU ceiling'
PY

# Above the ceiling the value is the whole diagonal: a sequence against
# itself scores the sum of the self scores of its 16-residue pieces.
python3 - <<'PY'
seqs = [l.split('\t') for l in open('short.tsv').read().splitlines()]
seq = next(s for h, s in seqs if len(s) == 70 and 'X' not in s)
open('self.fa', 'w').write('>self\n%s\n' % seq)
open('pieces.fa', 'w').write(''.join('>p%d\n%s\n' % (i, seq[i:i + 16]) for i in range(0, len(seq), 16)))
PY
make_db self.fa self
make_db pieces.fa pieces
expect_status 0 "$QUELMO" makepaddedseqdb self self_pad --mask 0
expect_status 0 "$QUELMO" ungappedprefilter pieces pieces piece_scores --min-ungapped-score 0 --comp-bias-corr 0
gpu 1 "" self self_pad self_gpu --gpu 1 --comp-bias-corr 0
# own_scores DB own|first: sum over the entries of the score of the hit of
# the entry's own key, or of its first hit.
own_scores() {
    python3 - "$1" "$2" <<'PY'
import sys
db, own = sys.argv[1], sys.argv[2] == 'own'
data = open(db, 'rb').read()
total = 0
for line in open(db + '.index'):
    key, off, ln = line.split()
    hits = [l.split(b'\t') for l in data[int(off):int(off) + int(ln)].rstrip(b'\0').split(b'\n') if l]
    total += next(int(h[1]) for h in hits if not own or h[0] == key.encode())
print(total)
PY
}
want=$(own_scores piece_scores own)
got=$(own_scores self_gpu first)
[ "${want:-0}" -gt 255 ] || fail "the identity fixture must pass the ceiling ($want)"
[ "$got" = "$want" ] || fail "identity scored $got on the GPU, its diagonal sums to $want"

# Masked residues of the padded target (default masking) score as X on the
# GPU and on the CPU: the same lists as for the target with X (code 20) in
# their place.
{ cat t.fa; printf '>lc1\nMKVLAAGQQQQQQQQQQQQQQQQQQQQHKLTEWPRS\n>lc2\nMSTAPSAPSAPSAPSAPSAPSAPSAPSGKDLRIVE\n'; } > tm.fa
make_db tm.fa tm
expect_status 0 "$QUELMO" makepaddedseqdb tm t_masked
for f in t_masked*; do cp "$f" "tx_pad${f#t_masked}"; done
python3 - <<'PY' || fail "fixture: no masked residues"
data = open('t_masked', 'rb').read()
assert any(32 <= c <= 52 for c in data)
open('tx_pad', 'wb').write(bytes(20 if 32 <= c <= 52 else c for c in data))
PY
gpu 1 "" qs t_masked g_masked --gpu 1
gpu 1 "" qs tx_pad g_x --gpu 1
same_db g_x g_masked "masked residues"
expect_status 0 "$QUELMO" ungappedprefilter qs tx_pad cpu_x --threads 2
same_db cpu_x g_x "target with X"
expect_status 0 "$QUELMO" ungappedprefilter qs t_masked cpu_masked --threads 2
same_db g_masked cpu_masked "CPU on masked residues"
finish
