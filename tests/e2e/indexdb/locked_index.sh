# A second index build of a database whose index another run is writing is
# refused with the lock message before it removes or replaces anything: the
# other run (here flock(1) holding DB.idx.lock, or DB.linidx.lock, around our
# command) keeps its index, and a search over it still works afterwards.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../pipeline/refused.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" ex
expect_status 0 "$QUELMO" createindex ex tmp
expect_status 0 "$QUELMO" createlinindex ex tmp
expect_status 0 "$QUELMO" search ex ex aln_ref tmp
touch ex.idx.lock ex.linidx.lock

BUSY="is being written by another process"
# lock | command line | message
while IFS='|' read -r lock cmd msg; do
    # shellcheck disable=SC2086
    refused_run flock "$lock" "$QUELMO" $cmd "$msg"
    [ -e ex.idx.dbtype ] && [ -e ex.linidx.dbtype ] || fail "'$cmd' removed an index it does not hold"
done <<CASES
ex.idx.lock|indexdb ex ex|Output ex.idx $BUSY
ex.idx.lock|indexdb ex ex --check-compatible 0|Output ex.idx $BUSY
ex.idx.lock|createindex ex tmp --check-compatible 0|Output ex.idx $BUSY
ex.idx.lock|rmdb ex.idx|Output ex.idx $BUSY
ex.linidx.lock|kmerindexdb ex ex --check-compatible 0|Output ex.linidx $BUSY
ex.linidx.lock|createlinindex ex tmp --check-compatible 0|Output ex.linidx $BUSY
CASES

# The index that survived is the one a search reads.
expect_status 0 "$QUELMO" search ex ex aln tmp2
same_db aln aln_ref
finish
