# linsearch needs a linear-search index; through it every query finds its
# identical copy: the exact matches that the ungapped step accepts are kept in
# the result, next to the gapped alignments. easy-linsearch on a database of
# the user builds the index in its run directory, never beside the database,
# and searches nucleotide genomes longer than --max-seq-len.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

awk '/^>/ { n++ } n <= 20' "$PROTEINS" > q.fa
expect_status 0 "$QUELMO" createdb q.fa q -v 1
expect_status 0 "$QUELMO" createdb "$PROTEINS" t -v 1
expect_status 1 "$QUELMO" linsearch q t res tmp
expect_contains err "t needs to be index."
expect_contains err "createlinindex t."

expect_status 0 "$QUELMO" createlinindex t tmp
[ -f t.linidx.dbtype ] || fail "createlinindex wrote no t.linidx"
expect_status 0 "$QUELMO" linsearch q t res tmp
check_db res 5
expect_status 0 "$QUELMO" convertalis q t res res.m8 --format-output query,target,fident -v 1
for name in $(grep '^>' q.fa | cut -c2- | cut -d' ' -f1); do
    awk -F'\t' -v q="$name" '$1 == q && $2 == q && $3 == "1.000"' res.m8 | grep -q . \
        || fail "linsearch: query $name did not find its identical copy"
done

expect_status 0 "$QUELMO" createdb "$PROTEINS" user -v 1
expect_status 0 "$QUELMO" easy-linsearch q.fa user easy.m8 tmpe --format-output query,target,fident
for name in $(grep '^>' q.fa | cut -c2- | cut -d' ' -f1); do
    awk -F'\t' -v q="$name" '$1 == q && $2 == q && $3 == "1.000"' easy.m8 | grep -q . \
        || fail "easy-linsearch: query $name did not find its identical copy"
done
[ ! -e user.linidx ] && [ ! -e user.linidx.dbtype ] || fail "easy-linsearch wrote an index beside the user's database"
left=$(find tmpe -name '*.dbtype' | head -3)
[ -z "$left" ] || fail "databases left after the clean-up: $left"

# Nucleotide genomes longer than --max-seq-len are searched in pieces: reads
# of them are found at their place.
for n in 15000 70000; do
    long_genome $n
    expect_status 0 "$QUELMO" easy-linsearch long${n}_reads.fa long$n.fa lin$n.m8 tmpl --search-type 3 \
        --format-output query,target,qstart,qend,tstart,tend
    check_planted lin$n.m8 long$n.want
done
finish
