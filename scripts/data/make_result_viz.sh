#!/bin/sh
# Compresses the HTML result page of convertalis (--format-mode 3) into the
# zstd frame the program embeds. Run after editing result_viz/prelude.html.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
zstd -q -19 -f "$here/result_viz/prelude.html" -o "$here/../../data/result_viz_prelude.html.zst"
