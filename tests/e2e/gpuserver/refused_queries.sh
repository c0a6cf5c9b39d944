# Queries at the edges of the GPU scan: empty records (first, middle, last)
# get the CPU path's empty entries on the GPU path, in process and through a
# gpuserver; a query the server cannot take fails that client alone (exit 1
# with the reason), and the server goes on serving and removes its segment on
# SIGTERM.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"
. "$HERE/../ungappedprefilter/exhaustive.inc"
. "$HERE/server.inc"

split_dbs
expect_status 0 "$QUELMO" makepaddedseqdb t tpad
{
    printf '>empty_first\n\n'
    awk '/^>/ { n++ } n <= 10' q.fa
    printf '>empty_middle\n\n'
    awk '/^>/ { n++ } n > 10' q.fa
    printf '>empty_last\n'
} > qe.fa
make_db qe.fa qe
# Keys 0, 11 and 22 are the empty records.
awk '$3 == 2 { e = e " " $1 } END { exit e != " 0 11 22" }' qe.index || fail "fixture: empty records missing"

same_db() { # expected actual what
    for f in "" .index .dbtype; do
        cmp -s "$1$f" "$2$f" || { fail "$3: $2$f differs from $1$f"; return; }
    done
}

expect_status 0 "$QUELMO" ungappedprefilter qe tpad cpu --threads 2
# expect_empty_entries DB: the empty queries' entries hold the NUL alone, the others hits.
expect_empty_entries() {
    awk '{ if (($1 == 0 || $1 == 11 || $1 == 22) != ($3 == 1)) bad = 1 } END { exit bad }' "$1.index" ||
        fail "$1: entries of the empty queries are not the only empty ones"
}
expect_empty_entries cpu

for devices in 1 2; do
    measure env QUELMO_GPUEMU_DEVICES=$devices "$QUELMO_GPUEMU" ungappedprefilter qe tpad gpu_$devices \
        --gpu 1 --threads 2
    same_db cpu gpu_$devices "$devices emulated GPUs"
done
# The alignment mode has no CPU counterpart: empty entries for the empty
# queries (its e-value test may empty others), alignments for some others.
expect_status 0 "$QUELMO_GPUEMU" ungappedprefilter qe tpad m3 --gpu 1 --prefilter-mode 3 --threads 2
awk '($1 == 0 || $1 == 11 || $1 == 22) && $3 != 1 { bad = 1 } $3 > 1 { n++ } END { exit bad || n == 0 }' m3.index ||
    fail "m3: entries of the empty queries are not empty, or no query aligned"

start_server server.log
client g_empty qe > c1.log 2>&1 || { fail "client with empty queries failed"; cat c1.log >&2; }
same_db cpu g_empty "through gpuserver"

# A query longer than the server takes fails its client, which posts nothing.
python3 -c "
import random
random.seed(7)
print('>long'); print(''.join(random.choice('ACDEFGHIKLMNPQRSTVWY') for _ in range(70000)))" > long.fa
make_db long.fa long
expect_status 1 client none long
expect_contains "$T/err" "Query of 70000 residues is longer than the 65535 residues that gpuserver for database tpad takes"

# What only a client that writes the segment itself can post (a length beyond
# the capacity, a negative one) the server refuses with the reason; then the
# next client is served as before.
python3 - "/dev/shm/$SEGMENT" "$(limit 60)" > raw.log 2>&1 <<'PY' || { fail "raw client"; cat raw.log >&2; }
import mmap, os, struct, sys, time
f = open(sys.argv[1], 'r+b')
m = mmap.mmap(f.fileno(), 0)
word = lambda w: struct.unpack_from('<i', m, 4 * w)[0]
put = lambda w, v: struct.pack_into('<i', m, 4 * w, v)
L, result_offset = word(0), word(6)
assert L == 65535, L
for length in (L + 1, -4):
    deadline = time.time() + int(sys.argv[2])
    while word(2) != 0:
        assert time.time() < deadline, 'segment stays claimed'
        time.sleep(0.01)
    put(2, os.getpid())
    put(5, length)
    put(3, 1)
    while word(2) != -1:
        assert time.time() < deadline, 'no answer from gpuserver'
        time.sleep(0.01)
    count = word(7)
    reason = m[result_offset:m.find(b'\0', result_offset)].decode()
    put(3, 0)
    put(2, 0)
    assert count == -1, count
    want = 'query of length %d does not fit the capacity of 65535 residues' % length
    assert reason == want, reason
PY
expect_contains server.log "Refused the query of process"
kill -0 "$serverpid" 2>/dev/null || fail "gpuserver ended after refusing a query"
client g_after qe > c2.log 2>&1 || { fail "client after refused queries failed"; cat c2.log >&2; }
same_db cpu g_after "client after refused queries"
stop_server TERM

SERVERS=""
finish
