#!/bin/bash
# taxonomyreport: the Kraken-style clade table (children by clade count,
# indentation two spaces a level) and the Krona page, which a real browser
# renders offline without script errors.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
make_taxdb tdb
# Ten reads: 2 unclassified, 5 on the root, 2 on S21, 1 on species 40.
for t in 0 0 1 1 1 1 1 21 21 40; do printf '%s\t%s\tx\ty\n' "$((n = ${n:-0} + 1))" "$t"; done | result_db taxres 8
expect_status 0 "$QUELMO" taxonomyreport tdb taxres report
expect_contains out "Found 4 different taxa for 10 different reads"
expect_contains out "2 reads are unclassified"
printf '%s\n' "20.0000	2	2	no rank	0	unclassified" "80.0000	8	5	no rank	1	root" \
    "20.0000	2	0	superkingdom	2	  Bacteria" "20.0000	2	0	genus	20	    G20" \
    "20.0000	2	2	species	21	      S21" "10.0000	1	0	no rank	3	  Unranked" \
    "10.0000	1	0	family	30	    F30" "10.0000	1	1	species	40	      A&B <x> \"q\" 'y'" > want
expect_same report want

# Sequence and result inputs count mapped keys only: no unclassified line.
printf '%s\n' "0	0	1" "0	1	1" "1	2	1" "1	5	1" | result_db aln 5
expect_status 0 "$QUELMO" taxonomyreport tdb aln alnreport
expect_contains out "0 reads are unclassified"
head -1 alnreport | grep -qP '^150.0000\t3\t0\tno rank\t1\troot$' || fail "result input: $(head -1 alnreport)"
expect_status 0 "$QUELMO" taxonomyreport tdb tdb seqreport
# Key 3 maps to 99, merged into 21: it counts for the ancestors of 21 only.
grep -qP '\t3\t0\tgenus\t20\t' seqreport && grep -qP '\t1\t1\tspecies\t21\t' seqreport ||
    fail "sequence input: $(cat seqreport)"

# Krona page: the embedded viewer, then one line of nodes with escaped names.
expect_status 0 "$QUELMO" taxonomyreport tdb taxres krona.html --report-mode 1
tail -c 700 krona.html > tail.txt
expect_contains tail.txt '<node name="all"><magnitude><val>10</val></magnitude><node name="unclassified"><magnitude><val>2</val></magnitude></node><node name="root"><magnitude><val>8</val></magnitude><node name="Bacteria">'
expect_contains tail.txt '<node name="A&amp;B &lt;x&gt; &quot;q&quot; &apos;y&apos;"><magnitude><val>1</val></magnitude></node></node></node></node></node></krona></div></body></html>'
grep -q 'src="http' krona.html && fail "the Krona page loads resources from the network"

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
    echo "SKIP: no chromium to render the Krona page"
else
    flags="--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
    flags="$flags --disable-component-update --disable-sync --user-data-dir=$T/profile --enable-logging=stderr --v=0"
    [ "$(id -u)" -eq 0 ] && flags="$flags --no-sandbox"
    # shellcheck disable=SC2086
    timeout 120 "$browser" $flags --virtual-time-budget=5000 --dump-dom "file://$T/krona.html" > dom.html 2> browser.err ||
        fail "chromium failed: $(tail -3 browser.err)"
    expect_contains dom.html "<title>Krona - all</title>"
    grep -E 'CONSOLE.*(Uncaught|Error)' browser.err && fail "script errors in the Krona page"
fi
finish
