#!/bin/sh
# Writes data/krona_prelude.html: the standalone Krona chart page (viewer
# script, styles and images inline, so it works offline) up to the start of its
# node tree, with one attribute "magnitude" shown as "Total" and one dataset.
# The page is cut from what Debian's radiant package (KronaTools, BSD-3-clause)
# writes with ktImportText for a one-line input.
set -eu
command -v ktImportText >/dev/null || { echo "install Debian's radiant package first" >&2; exit 1; }
out="$(cd "$(dirname "$0")/../.." && pwd)/data/krona_prelude.html"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '1\troot\n' > "$work/quelmo.txt"
(cd "$work" && ktImportText -n all quelmo.txt -o page.html >/dev/null)
# Everything before the node tree, without the attribute Krona adds for
# unassigned magnitudes (the report writes clade counts only).
awk '/^<node name="all">/ { exit } /magnitudeUnassigned/ { next } { print }' "$work/page.html" > "$out"
grep -q '<attribute display="Total">magnitude</attribute>' "$out"
grep -q '<dataset>quelmo</dataset>' "$out"
echo "wrote $out ($(wc -c < "$out") bytes)"
