#!/bin/bash
# databases: a mirror that trickles one byte a second (never stalls, never
# finishes) ends the run with the download message within a bounded time, for
# each download tool of this machine on its own (aria2c, curl, wget), and no
# database or partial download is left behind.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/databases/mirror.inc"
command -v python3 > /dev/null || { fail "python3 missing"; finish; }

export QUELMO_DOWNLOAD_TIMEOUT=3
tools=0
for tool in aria2c curl wget; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; continue; }
  tools=$((tools + 1))
  timeout 600 python3 "$(dirname "$QUELMO_E2E_LIB")/databases/bad_mirror.py" trickle "$T/$tool.port" &
  pid=$!
  for _ in $(seq 1 100); do [ -s "$T/$tool.port" ] && break; sleep 0.1; done
  url="http://127.0.0.1:$(cat "$T/$tool.port")"
  P=$(only "$tool")
  # A few tries of some seconds each; the outer limit (far above that) only
  # keeps a run that never ends from hanging the suite.
  QUELMO_DATABASES_BASE_URL="$url" expect_status 1 env PATH="$P" timeout 300 "$QUELMO" databases PDB "pdb_$tool" "tmp_$tool"
  expect_contains out "Could not download $url/pub/pdb/derived_data/pdb_seqres.txt.gz to"
  for f in "pdb_$tool" "pdb_$tool.dbtype" "pdb_$tool.index"; do [ ! -e "$f" ] || fail "$tool: left $f"; done
  [ -z "$(find "tmp_$tool" -name 'pdb_seqres.txt.gz*')" ] || fail "$tool: kept a partial download: $(find "tmp_$tool" -name 'pdb_seqres.txt.gz*')"
  kill "$pid" 2> /dev/null; wait "$pid" 2> /dev/null
done
[ "$tools" -gt 0 ] || fail "none of aria2c, curl and wget is installed"
finish
