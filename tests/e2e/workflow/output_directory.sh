# A workflow whose output lies in a directory that does not exist is refused
# before its first step: no run directory is made and no step runs.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/workflow.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db -v 1
while IFS='|' read -r out args; do
    rm -rf tmp
    # shellcheck disable=SC2086
    expect_status 1 "$QUELMO" $args tmp
    expect_contains err "Output directory nodir of $out does not exist"
    [ -e tmp ] && fail "$args: a refused run made its temporary directory"
    [ -e nodir ] && fail "$args: a refused run made the output directory"
done <<CASES
nodir/out.m8|easy-search $PROTEINS $PROTEINS nodir/out.m8
nodir/out.m8|easy-linsearch $PROTEINS $PROTEINS nodir/out.m8
nodir/c|easy-cluster $PROTEINS nodir/c
nodir/aln|search db db nodir/aln
nodir/clu|cluster db nodir/clu
nodir/clu|tessaly db nodir/clu
nodir/rbh|rbh db db nodir/rbh
CASES
# An output in an existing directory (the current one included) still runs.
mkdir sub
expect_status 0 "$QUELMO" easy-search "$PROTEINS" "$PROTEINS" sub/out.m8 tmp -v 1
[ -s sub/out.m8 ] || fail "easy-search into an existing directory wrote no table"
finish
