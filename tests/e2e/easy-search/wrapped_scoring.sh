# --wrapped-scoring scores a circular nucleotide query as its doubled
# sequence: every alignment it writes has letters that give its score and is
# written once, an alignment over the query's origin is one line in the
# second copy's positions. A query the search would cut into pieces (longer
# than --max-seq-len) is refused with the length to give; linsearch, whose
# align step runs target against query, and a search that is not nucleotide
# against nucleotide refuse the option before any step.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
cols=query,target,qstart,qend,tstart,tend,raw,qaln,taln
small="$QUELMO_FIXTURES/alignment/nucl_small.fa"

# -k 12: at the nucleotide default of 15 the prefilter's k-mer table alone
# takes about 8 GB, too much beside the rest of the suite.
expect_status 0 "$QUELMO" easy-search "$small" "$small" small.m8 tmp --search-type 3 --wrapped-scoring 1 \
    -k 12 --format-output "$cols"
python3 "$HERE/rawscore.py" small.m8 || fail "nucl_small.fa: alignments whose letters do not give their score"

# a 15-kb circle against a 12-kb stretch over its origin at 2% divergence
python3 - <<'PY'
import random
rng = random.Random(7)
g = ''.join(rng.choice('ACGT') for _ in range(15000))
t = ''.join(rng.choice('ACGT') if rng.random() < 0.02 else c for c in g[9000:] + g[:6000])
open('circle.fa', 'w').write('>circle\n%s\n' % g)
open('over.fa', 'w').write('>over\n%s\n' % t)
PY
expect_status 1 "$QUELMO" easy-search circle.fa over.fa cut.m8 tmp --search-type 3 --wrapped-scoring 1
expect_contains err "--wrapped-scoring aligns every query doubled and whole, but query circle has 15000 letters, more than --max-seq-len 10000, and would be cut into pieces: raise --max-seq-len to at least 15000"
[ ! -e cut.m8 ] || fail "a refused search wrote cut.m8"
for threads in 1 4; do
    expect_status 0 "$QUELMO" easy-search circle.fa over.fa circle$threads.m8 tmp --search-type 3 \
        --wrapped-scoring 1 --max-seq-len 15000 --threads $threads -k 12 --format-output "$cols"
    python3 "$HERE/rawscore.py" circle$threads.m8 || fail "the circle's alignment does not give its score"
done
expect_same circle1.m8 circle4.m8
[ "$(cut -f1-6 circle1.m8)" = "$(printf 'circle\tover\t9001\t21000\t1\t12000')" ] \
    || fail "the alignment over the origin: $(cut -f1-7 circle1.m8)"

expect_status 1 "$QUELMO" easy-linsearch "$small" "$small" lin.m8 tmpl --search-type 3 --wrapped-scoring 1
expect_contains err "--wrapped-scoring is not available for linsearch: its alignment step aligns the targets against the queries, so a query cannot be scored doubled; use search or easy-search"
[ ! -e lin.m8 ] && [ -z "$(find tmpl -type f 2>/dev/null)" ] || fail "a refused easy-linsearch wrote lin.m8 or run files"
expect_status 0 "$QUELMO" createdb "$small" n -v 1
expect_status 0 "$QUELMO" createlinindex n tmpi --search-type 3 -v 1
expect_status 1 "$QUELMO" linsearch n n res tmpr --wrapped-scoring 1
expect_contains err "--wrapped-scoring is not available for linsearch"

head -4 "$QUELMO_FIXTURES/alignment/scope_small.fa" > prot.fa
expect_status 1 "$QUELMO" easy-search "$small" prot.fa tr.m8 tmpt --wrapped-scoring 1
expect_contains err "--wrapped-scoring is only available for a search of nucleotide queries against nucleotide targets (--search-type 3)"
finish
