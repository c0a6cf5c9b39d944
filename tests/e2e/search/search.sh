# search runs prefilter and align under the search defaults and writes what
# the two modules write by hand; the exhaustive mode aligns every pair; map
# runs it on nucleotides; a run
# killed after its prefilter step resumes with the alignment only and ends
# with the same result as an uninterrupted run.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db -v 1

expect_status 0 "$QUELMO" search db db res tmp --threads 4
check_alns res db db
expect_status 0 "$QUELMO" prefilter db db pref -s 5.7 --spaced-kmer-mode 1 --threads 4
expect_status 0 "$QUELMO" align db db pref aln --alignment-mode 2 -e 0.001 --threads 4
same_db res aln
# The same result with one thread.
expect_status 0 "$QUELMO" search db db res1 tmp --threads 1
same_db res res1

# Ungapped alignment rescoring and the exhaustive prefilter mode.
expect_status 0 "$QUELMO" search db db resUngapped tmp --alignment-mode 4
check_db resUngapped 5
expect_status 0 "$QUELMO" search db db resAll tmp --prefilter-mode 2 -e 10000 --remove-tmp-files 1
check_alns resAll db db
n=$(wc -l < db.index)
awk -F'\t' '$3 > 1' resAll.index | wc -l | grep -qx "$n" || fail "the exhaustive mode left a query without hits"
ls "$(run_dir tmp)" | grep -q -e '^pref_0' -e '^blastp.sh$' && fail "--remove-tmp-files 1 left the prefilter result or the script"

# Refusals of the search mode and of options it cannot serve, before a run
# directory is made.
expect_status 0 "$QUELMO" createdb "$DNA" ndb -v 1
# stream | message | command line
while IFS='|' read -r stream message args; do
    stream=${stream// /}
    message=${message# }; message=${message% }
    rm -rf tmpx
    # shellcheck disable=SC2086
    expect_status 1 "$QUELMO" $args
    expect_contains "$stream" "$message"
    [ -z "$(ls -A tmpx 2> /dev/null)" ] || fail "the refused '$args' made a run directory: $(ls -A tmpx)"
    [ -e xres.dbtype ] && fail "the refused '$args' wrote its result"
done <<EOF_ROWS
err | It is unclear from the input if a translated or nucleotide search should be performed | search ndb ndb xres tmpx
err | --search-type 1 (amino acid) can not used in combination with a nucleotide database | search ndb ndb xres tmpx --search-type 1
err | It is unclear from the input if a translated or nucleotide search should be performed | map ndb ndb xres tmpx
err | It is unclear from the input if a translated or nucleotide search should be performed | search ndb ndb xres tmpx -v 1
err | It is unclear from the input if a translated or nucleotide search should be performed | map ndb ndb xres tmpx -v 1
err | Gap open cost 1 is smaller than gap extension cost 2: the protein aligner needs --gap-open >= --gap-extend | search db db xres tmpx --gap-open 1 --gap-extend 2 -v 1
err | --num-iterations 2 is not available for a nucleotide search: an iterative search realigns, and --realign does not support nucleotide queries | search ndb ndb xres tmpx --search-type 3 --num-iterations 2
EOF_ROWS
# The script refuses this one, in the run directory.
expect_status 1 "$QUELMO" search db db sres tmp --start-sens 8 -s 7.5 --sens-steps 2
expect_contains err "--start-sens can not be greater than -s"

# map of nucleotides: each piece maps onto itself and each reverse complement
# onto its piece, both ways, on the minus strand; a shifted piece shares only
# half of its bases with its neighbour, below the coverage of map.
expect_status 0 "$QUELMO" map ndb ndb mapres tmpm --search-type 3 -k 11
expect_status 0 "$QUELMO" convertalis ndb ndb mapres map.m8 --format-output query,target,fident,qstart,qend,tstart,tend
grep '^>' "$DNA" | cut -c2- | awk '{ print $1 "\t" $1 }
    /_revcomp$/ { p = substr($1, 1, length($1) - 8); print $1 "\t" p; print p "\t" $1 }' | sort > want_map
cut -f1,2 map.m8 | sort > got_map
expect_same want_map got_map
awk -F'\t' '$1 != $2 && !($3 == "1.000" && $4 == 800 && $5 == 1 && $6 == 1 && $7 == 800)' map.m8 | grep -q . \
    && fail "a reverse complement is not mapped whole on the minus strand"

# Resume: the run is killed when its alignment step starts.
: > "$STEP_LOG"
KILL_AT=align expect_status 137 "$QUELMO" search db db resumed tmpr --mpi-runner "$RUNNER_OPT"
wait_unlocked "$(run_dir tmpr)"
[ ! -e resumed.dbtype ] || fail "the killed run wrote its result"
[ -f "$(run_dir tmpr)/pref_0.dbtype" ] || fail "the prefilter step did not finish before the kill"
: > "$STEP_LOG"
expect_status 0 "$QUELMO" search db db resumed tmpr --mpi-runner "$RUNNER_OPT"
[ "$(cat "$STEP_LOG")" = align ] || fail "the rerun ran '$(tr '\n' ' ' < "$STEP_LOG")' instead of only align"
same_db res resumed
finish
