# gpuserver of the emulated GPU build: clients (the plain quelmo, which needs
# no GPU for this) hand it their queries and write exactly the entries of the
# in-process GPU path; two at once each get their own; clients and servers killed at any
# time leave nothing hanging, nothing in /dev/shm, and a new server starts.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"
. "$HERE/../ungappedprefilter/exhaustive.inc"
. "$HERE/server.inc"

split_dbs
expect_status 0 "$QUELMO" makepaddedseqdb t tpad
measure "$QUELMO_GPUEMU" ungappedprefilter q tpad gpu_q --gpu 1 --threads 2
measure "$QUELMO_GPUEMU" ungappedprefilter t tpad gpu_t --gpu 1 --threads 2
# No query of q meets itself in tpad: there the GPU writes the CPU path's bytes.
expect_status 0 "$QUELMO" ungappedprefilter q tpad cpu_q --threads 2
expect_same cpu_q gpu_q
# Many queries for the kills: the target's domains, 50 times over.
for i in $(seq 1 50); do cat t.fa; done | awk '/^>/ { $0 = ">x" n++ } 1' > many.fa
make_db many.fa many

# The server needs a padded database, and GPUs in the plain build.
expect_status 1 "$QUELMO_GPUEMU" gpuserver t
expect_contains "$T/err" "Database t is not a valid GPU database"
expect_contains "$T/err" "Please call: makepaddedseqdb t t_pad"
if [ "${QUELMO_BUILD_CUDA:-0}" = 1 ] && [ ! -e /dev/nvidiactl ]; then
    expect_status 1 timeout -s KILL "$(limit 120)" "$QUELMO" gpuserver tpad
    tail -n 1 "$T/out" | grep -Eq '^CUDA error: [^:]+ : lib/libpendra/src/[A-Za-z0-9_/]+\.cu, line [0-9]+$' ||
        fail "gpuserver: stdout does not end with the CUDA error report: $(tail -n 3 "$T/out")"
elif [ "${QUELMO_BUILD_CUDA:-0}" != 1 ]; then
    expect_status 1 timeout -s KILL "$(limit 120)" "$QUELMO" gpuserver tpad
    expect_contains "$T/err" "no GPU support"
fi

# A padded database without entries, or with its data file cut short, is
# refused before the library reads it (the reader does not check padded entries).
: > empty; : > empty.index; write_dbtype empty.dbtype 0
: > empty_h; : > empty_h.index; write_dbtype empty_h.dbtype 12
expect_status 0 "$QUELMO" makepaddedseqdb empty emptypad
for cmd in "gpuserver emptypad" "ungappedprefilter q emptypad none --gpu 1"; do
    expect_status 1 "$QUELMO_GPUEMU" $cmd
    expect_contains "$T/err" "Invalid GPU database"
done
for f in tpad.index tpad.dbtype; do cp "$f" "tcut${f#tpad}"; done
head -c "$(($(stat -c %s tpad) - 8))" tpad > tcut
for cmd in "gpuserver tcut" "ungappedprefilter q tcut none --gpu 1"; do
    expect_status 1 "$QUELMO_GPUEMU" $cmd
    expect_contains "$T/err" "lies outside the data file"
done

# No server: wait timeout 0 fails at once; 2 waits with dots and fails after
# 2 s or more (a busy machine may let it look later).
expect_status 1 "$QUELMO" ungappedprefilter q tpad none --gpu 1 --gpu-server 1 --gpu-server-wait-timeout 0
expect_contains "$T/err" "gpuserver for database tpad not found."
expect_contains "$T/err" "Please start gpuserver with the same CUDA_VISIBLE_DEVICES"
expect_status 1 env QUELMO_FORCE_GPU=1 QUELMO_FORCE_GPUSERVER=1 "$QUELMO" ungappedprefilter q tpad none \
    --gpu-server-wait-timeout 2
grep -qE "not found after ([2-9]|[1-9][0-9]+)seconds\." "$T/err" || { fail "no timeout message"; cat "$T/err" >&2; }
expect_contains "$T/out" "Waiting for \`gpuserver\`."

start_server server1.log
# Two clients at once, each with its own queries, each the in-process bytes.
client g_q q > c1.log 2>&1 & c1=$!
client g_t t > c2.log 2>&1 & c2=$!
wait "$c1" || { fail "first client failed"; cat c1.log >&2; }
wait "$c2" || { fail "second client failed"; cat c2.log >&2; }
expect_same gpu_q g_q; expect_same gpu_q.index g_q.index
expect_same gpu_t g_t; expect_same gpu_t.index g_t.index

# The forced-server environment and a path through a link reach the same server.
ln -s tpad tlink; ln -s tpad.index tlink.index; ln -s tpad.dbtype tlink.dbtype
expect_status 0 env QUELMO_FORCE_GPU=1 QUELMO_FORCE_GPUSERVER=1 "$QUELMO" ungappedprefilter q tlink g_link \
    --gpu-server-wait-timeout 5
expect_same gpu_q g_link
# Other visible devices name another segment: no server there.
expect_status 1 env CUDA_VISIBLE_DEVICES=1 "$QUELMO" ungappedprefilter q tpad none --gpu 1 --gpu-server 1 \
    --gpu-server-wait-timeout 0
expect_contains "$T/err" "not found."

# The server scans gapless (its own --prefilter-mode 0): a client that wants
# alignments is told so instead of writing wrong ones.
expect_status 1 "$QUELMO" ungappedprefilter q tpad none --gpu 1 --gpu-server 1 --prefilter-mode 3
expect_contains "$T/err" "gpuserver for database tpad scans gapless only"

# A second server of the same database and devices is refused.
expect_status 1 timeout -s KILL "$(limit 120)" "$QUELMO_GPUEMU" gpuserver tpad
expect_contains "$T/err" "already serves"

# A client killed in the middle does not block the next one.
client g_many many > killed.log 2>&1 & victim=$!
wait_busy; kill -9 "$victim"; wait "$victim" 2>/dev/null
client g_after q > after.log 2>&1 || { fail "client after a killed one failed"; cat after.log >&2; }
expect_same gpu_q g_after
stop_server TERM

# SIGINT while a client works: its query in hand is answered, the client then
# ends with a clear error, and the segment is gone.
start_server server2.log
client g_int many > int.log 2>&1 & c=$!
wait_busy
stop_server INT
wait "$c" && fail "client of a stopped server succeeded"
grep -qE "gpuserver for database tpad stopped (before it answered|while this process waited)" int.log \
    || { fail "no stop message"; cat int.log >&2; }

# kill -9 of the server mid-query: the waiting client ends with an error, the
# segment is left stale; a new server replaces it and serves.
start_server server3.log
client g_k9 many > k9.log 2>&1 & c=$!
wait_busy
kill -9 "$serverpid"; wait "$server" 2>/dev/null
wait "$c" && fail "client of a killed server succeeded"
grep -q "gpuserver for database tpad stopped" k9.log || { fail "no message after kill -9"; cat k9.log >&2; }
[ -e "/dev/shm/$SEGMENT" ] || fail "kill -9 removed the segment"
expect_status 1 "$QUELMO" ungappedprefilter q tpad none --gpu 1 --gpu-server 1 --gpu-server-wait-timeout 0
expect_contains "$T/err" "not found."
start_server server4.log
expect_contains server4.log "Removed the stale shared memory /dev/shm/$SEGMENT"
[ "$(stat -c %a "/dev/shm/$SEGMENT")" = 600 ] || fail "segment is not private to its user"
client g_new q > new.log 2>&1 || { fail "client of the new server failed"; cat new.log >&2; }
expect_same gpu_q g_new
stop_server TERM

SERVERS=""
finish
