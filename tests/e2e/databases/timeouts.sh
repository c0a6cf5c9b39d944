#!/bin/bash
# databases: a mirror that accepts and never answers, and one that cuts every
# body, end the run in bounded time with the download message and leave no
# database behind; a nonsense timeout setting is refused.
. "$QUELMO_E2E_LIB"
command -v python3 > /dev/null && { command -v curl || command -v wget; } > /dev/null \
  || { fail "python3 or curl/wget missing"; finish; }

# Tools of this machine only (aria2c, curl, wget, whichever are installed).
export QUELMO_DOWNLOAD_TIMEOUT=2
for mode in hang cut; do
  timeout 120 python3 "$(dirname "$QUELMO_E2E_LIB")/databases/bad_mirror.py" "$mode" "$T/$mode.port" &
  pid=$!
  for _ in $(seq 1 100); do [ -s "$T/$mode.port" ] && break; sleep 0.1; done
  export QUELMO_DATABASES_BASE_URL="http://127.0.0.1:$(cat "$T/$mode.port")"
  # Bounded by the timeouts: 3 tries of at most a few seconds per tool; the
  # outer limit only keeps a regression from hanging the suite.
  expect_status 1 timeout 100 "$QUELMO" databases PDB "pdb_$mode" "tmp_$mode"
  expect_contains out "Could not download $QUELMO_DATABASES_BASE_URL/pub/pdb/derived_data/pdb_seqres.txt.gz to"
  for f in "pdb_$mode" "pdb_$mode.dbtype" "pdb_$mode.index"; do [ ! -e "$f" ] || fail "$mode: left $f"; done
  [ -z "$(find "tmp_$mode" -name 'pdb_seqres.txt.gz*')" ] || fail "$mode: kept a partial download"
  n=$(cat "$T/$mode.port.requests" 2>/dev/null || echo 0)
  # Each tool retries, but a bounded number of times.
  [ "$n" -ge 2 ] && [ "$n" -le 9 ] || fail "$mode: $n requests"
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
done

for bad in abc 0 -5; do
  QUELMO_DOWNLOAD_TIMEOUT=$bad expect_status 1 "$QUELMO" databases PDB pdb_bad tmp_bad
  expect_contains out "QUELMO_DOWNLOAD_TIMEOUT must be a positive whole number of seconds, not '$bad'"
done
finish
