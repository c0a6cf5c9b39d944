# easy-search from FASTA files to a hit table: the identical target is found
# with fident 1.000; backtrace columns make the search compute backtraces; a
# nucleotide query needs a search type; the run directory keeps no database
# after the default clean-up; a run killed at its alignment step resumes
# without redoing the prefilter and writes the same table.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

awk '/^>/ { n++ } n <= 5' "$PROTEINS" > q.fa
COLUMNS="query,target,fident,evalue,qstart,qend,tstart,tend"
# same_table A B: the same hit lines (the order of the queries in the table
# is not fixed by the conversion).
same_table() {
    sort "$1" > "$T/.a"; sort "$2" > "$T/.b"
    cmp -s "$T/.a" "$T/.b" || { fail "$1 and $2 hold different hits"; diff "$T/.a" "$T/.b" | head -10 >&2; }
}

expect_status 0 "$QUELMO" easy-search q.fa "$PROTEINS" res.m8 tmp --format-output "$COLUMNS"
[ -s res.m8 ] || fail "empty hit table"
for name in $(grep '^>' q.fa | cut -c2- | cut -d' ' -f1); do
    awk -F'\t' -v q="$name" '$1 == q && $2 == q && $3 == "1.000"' res.m8 | grep -q . \
        || fail "query $name did not find itself with fident 1.000"
done
[ "$(awk -F'\t' '{ print NF }' res.m8 | sort -u)" = 8 ] || fail "not 8 columns in the table"
left=$(find tmp -name '*.dbtype' | head -3)
[ -z "$left" ] || fail "databases left after the clean-up: $left"
grep -q "Alignment backtraces will be computed" "$T/out" && fail "backtraces computed although no column needs them"

expect_status 0 "$QUELMO" easy-search q.fa "$PROTEINS" cigar.m8 tmp --format-output "query,target,cigar"
expect_contains out "Alignment backtraces will be computed, since they were requested by output format."
awk -F'\t' '$3 !~ /^[0-9]+[MID]/' cigar.m8 | grep -q . && fail "a cigar column is empty or malformed"

# A target given as a database is used as it is and never removed.
expect_status 0 "$QUELMO" createdb "$PROTEINS" tdb -v 1
expect_status 0 "$QUELMO" easy-search q.fa tdb resdb.m8 tmp --format-output "$COLUMNS"
same_table res.m8 resdb.m8
[ -f tdb.dbtype ] || fail "the target database was removed"

# The reason is an error: -v 1 shows it too. Gap costs the protein aligner
# can not take are refused before the first step (no run directory yet).
for v in 3 1; do
    expect_status 1 "$QUELMO" easy-search "$DNA" "$DNA" nucl.m8 tmp -v "$v"
    expect_contains err "It is unclear from the input if a translated or nucleotide search should be performed"
done
expect_status 1 "$QUELMO" easy-search q.fa "$PROTEINS" gap.m8 tmpgap --gap-open 1 --gap-extend 2 -v 1
expect_contains err "Gap open cost 1 is smaller than gap extension cost 2"
[ -z "$(ls -A tmpgap 2> /dev/null)" ] || fail "the refused gap costs made a run directory: $(ls -A tmpgap)"

# Resume: the nested search is killed when its alignment step starts.
: > "$STEP_LOG"
KILL_AT=align expect_status 1 "$QUELMO" easy-search q.fa "$PROTEINS" resumed.m8 tmpr --format-output "$COLUMNS" \
    --mpi-runner "$RUNNER_OPT"
expect_contains out "Error: Search died"
wait_unlocked "$(run_dir tmpr)"
[ ! -e resumed.m8 ] || fail "the killed run wrote a table"
: > "$STEP_LOG"
expect_status 0 "$QUELMO" easy-search q.fa "$PROTEINS" resumed.m8 tmpr --format-output "$COLUMNS" \
    --mpi-runner "$RUNNER_OPT"
[ "$(cat "$STEP_LOG")" = align ] || fail "the rerun ran '$(tr '\n' ' ' < "$STEP_LOG")' instead of only align"
same_table res.m8 resumed.m8
finish
