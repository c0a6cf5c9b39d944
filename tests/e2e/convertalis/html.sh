# convertalis --format-mode 3: the self-contained result page. A headless
# browser opens it from disk and its render() must list every query, show
# the first query's hits, and keep accessions that look like markup as text.
. "$QUELMO_E2E_LIB"
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln -a
expect_status 0 "$QUELMO" convertalis q q aln page.html --format-mode 3 --threads 4
[ "$(tail -c 12 page.html)" = "]);</script>" ] || fail "page closing"
expect_contains page.html "<script>render(["
queries=$(wc -l < q.index)
[ "$(grep -o '{"query": {"accession": ' page.html | wc -l)" -eq "$queries" ] || fail "one record per query"
hits=$(cat aln.[0-9]* | tr '\0' '\n' | grep -c .)
[ "$(grep -c '^{"target": ' page.html)" -eq "$hits" ] || fail "one record per hit"
grep -q 'src=\|href="http\|url(http' page.html && fail "the page loads outside resources"

# accessions with markup and quotes, and a query without hits
printf '>a</script><i>b one\nMKVLAWTTPLLAGRRW\n>c"d\\e two\nMKVLAWTTPLLAGRRW\n' > odd.fa
expect_status 0 "$QUELMO" createdb odd.fa o
printf '>lonely\nCCCCCCCCHHHHHHHH\n' > lonely.fa
expect_status 0 "$QUELMO" createdb lonely.fa l
expect_status 0 "$QUELMO" concatdbs o l ol
expect_status 0 "$QUELMO" concatdbs o_h l_h ol_h
expect_status 0 "$QUELMO" prefilter ol o opref
expect_status 0 "$QUELMO" align ol o opref oaln -a
expect_status 0 "$QUELMO" convertalis ol o oaln odd.html --format-mode 3 --threads 1
grep -q '</script><i>' odd.html && fail "an accession closed the script element"
expect_contains odd.html '"accession": "a\u003c/script>\u003ci>b"'
expect_contains odd.html '"accession": "c\"d\\e"'

browser=""
for b in chromium chromium-browser google-chrome; do
    command -v "$b" > /dev/null && { browser=$b; break; }
done
[ -n "$browser" ] || { echo "SKIP: no headless browser installed"; finish; }
dom() { # page.html -> its DOM after the scripts ran, one tag per line
    flags="--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
    flags="$flags --disable-component-update --disable-sync --disable-dev-shm-usage"
    [ "$(id -u)" -eq 0 ] && flags="$flags --no-sandbox"
    # A browser start can fail on a loaded machine: up to three attempts, each
    # with a fresh profile, until the dump holds the whole document.
    for attempt in 1 2 3; do
        # shellcheck disable=SC2086
        timeout 300 "$browser" $flags --user-data-dir="$T/profile-$1-$attempt" --dump-dom "file://$T/$1" \
            2> "$T/$1.browser.err" > "$T/$1.dump"
        grep -q '</html>' "$T/$1.dump" && break
    done
    grep -q '</html>' "$T/$1.dump" || { fail "browser gave no document for $1"; sed 's/^/  browser: /' "$T/$1.browser.err" | tail -5 >&2; }
    tr '>' '\n' < "$T/$1.dump"
}
dom page.html > page.dom
[ "$(grep -c '^<li class=' page.dom)" -eq "$queries" ] || fail "page lists $(grep -c '^<li class=' page.dom) queries"
expect_contains page.dom "quelmo search results ($queries queries)"
first=$(grep -m 1 -o '{"query": {"accession": "[^"]*' page.html | sed 's/.*"//')
first_hits=$(awk '/{"query"/ { n++ } n == 1 && /^{"target"/ { c++ } END { print c }' page.html)
[ "$first_hits" -ge 1 ] || fail "first query without hits"
[ "$(grep -c '^<tr class="hit"' page.dom)" -eq "$first_hits" ] || fail "hits of the first query shown"
expect_contains page.dom "$first"
dom odd.html > odd.dom
expect_contains odd.dom 'a&lt;/script&gt;&lt;i&gt;b'
expect_contains odd.dom 'c"d\e'
expect_contains odd.dom 'lonely'
finish
