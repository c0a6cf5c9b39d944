# --check-compatible: an identical current index is up to date; a parameter
# difference or another index version is never "up to date" (mode 1
# rebuilds, mode 2 fails), and the version must match exactly.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"

make_db "$PROTEINS" db
expect_status 0 "$QUELMO" indexdb db db
expect_status 0 "$QUELMO" indexdb db db --check-compatible 1
expect_contains "$T/out" "Index is up to date and compatible."

cp db.idx.index before.index
expect_status 1 "$QUELMO" indexdb db db --check-compatible 2 -k 7
expect_contains "$T/err" "Index is incompatible. Incompatible parameter: kmerSize"
expect_same before.index db.idx.index

expect_status 0 "$QUELMO" indexdb db db --check-compatible 1 --comp-bias-corr 0 --mask 0
expect_contains "$T/out" "Incompatible parameter: compBiasCorrection"

# Rewrite the version entry to "160": a prefix match would accept it.
expect_status 0 "$QUELMO" indexdb db db
python3 - <<'PY'
lines = open('db.idx.index').read().splitlines()
out = []
for line in lines:
    key, off, length = line.split('\t')
    if key == '0':
        with open('db.idx', 'r+b') as f:
            f.seek(int(off)); f.write(b'160\0')
        length = '4'
    out.append('\t'.join((key, off, length)))
open('db.idx.index', 'w').write('\n'.join(out) + '\n')
PY
expect_status 1 "$QUELMO" indexdb db db --check-compatible 2
expect_contains "$T/err" "Index is incompatible."
expect_status 0 "$QUELMO" indexdb db db --check-compatible 1
expect_contains "$T/out" "Index is incompatible and will be recreated."
[ "$(head -1 db.idx.index | cut -f3)" = 3 ] || fail "outdated index was not rebuilt"
finish
