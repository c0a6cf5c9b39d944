#!/bin/sh
# Copies the 4000-state context library and the 219-state profile-state library
# from Debian's hhsuite-data package (GPL-3.0) into data/, where the build embeds
# them as K4000_crf and cs219_lib. Run from anywhere; the package must be installed
# (scripts/setup-deps.sh installs it).
set -eu
SRC="${HHSUITE_DATA:-/usr/share/hhsuite/data}"
DEST="$(cd "$(dirname "$0")/../.." && pwd)/data"
for f in "$SRC/context_data.crf" "$SRC/cs219.lib"; do
    if [ ! -f "$f" ]; then
        echo "Missing $f: install the Debian package hhsuite-data" >&2
        exit 1
    fi
done
mkdir -p "$DEST"
cp "$SRC/context_data.crf" "$DEST/K4000.crf"
cp "$SRC/cs219.lib" "$DEST/cs219.lib"
# The parsers rely on the exact published files.
[ "$(wc -c < "$DEST/K4000.crf")" -eq 7186806 ] || { echo "Unexpected size of K4000.crf" >&2; exit 1; }
[ "$(wc -c < "$DEST/cs219.lib")" -eq 51634 ] || { echo "Unexpected size of cs219.lib" >&2; exit 1; }
