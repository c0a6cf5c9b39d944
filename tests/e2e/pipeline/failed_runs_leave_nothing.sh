# A run that fails leaves no part of its outputs behind: no per-thread files
# (OUT.0, OUT.index.0), no companion links, no scratch directory of an output
# written through /dev/stdout; and a finished output it was to replace is
# still there, unchanged. Each row runs in a fresh output directory o/ and
# must exit 1 with its message, o/ holding afterwards exactly what it held
# before.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/../dbutil.inc"
: "${QUELMO_GPUEMU:?QUELMO_GPUEMU must point at quelmo-gpuemu}"
unset QUELMO_FORCE_GPU QUELMO_FORCE_GPUSERVER CUDA_VISIBLE_DEVICES
# The writer's scratch directories for outputs written through go here.
export TMPDIR="$T/scratch"
mkdir "$TMPDIR"

expect_status 0 "$QUELMO" createdb "$PROTEINS" ex
expect_status 0 "$QUELMO" prefilter ex ex pref -k 5
expect_status 0 "$QUELMO" align ex ex pref aln
expect_status 0 "$QUELMO" convertalis ex ex aln old.m8
expect_status 0 "$QUELMO" makepaddedseqdb ex ex_pad
# A result naming a target key that ex does not hold, after a good entry.
mkdb badaln 5 0 '0\t100\t1.000\t1e-50\t0\t9\t138\t0\t9\t138\n' \
    1 '999999\t100\t1.000\t1e-50\t0\t9\t190\t0\t9\t116\n'
printf '0\n1\n2\n' > keys
# An entry name that db2tar refuses as a member name, after a good one.
expect_status 0 "$QUELMO" cpdb ex badnames
awk 'BEGIN { FS = OFS = "\t" } NR == 2 { $2 = "../outside" } { print }' ex.lookup > badnames.lookup

# setup | command line | message
while IFS='|' read -r setup cmd msg; do
    rm -rf o; mkdir o
    eval "$setup"
    ls -A o > "$T/.before"
    # shellcheck disable=SC2086
    expect_status 1 $cmd
    expect_contains "$T/err" "$msg"
    ls -A o > "$T/.after"
    cmp -s "$T/.before" "$T/.after" ||
        fail "'$cmd' left in o/: $(comm -13 "$T/.before" "$T/.after" | tr '\n' ' ')removed: $(comm -23 "$T/.before" "$T/.after" | tr '\n' ' ')"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "'$cmd' left scratch files: $(ls -A "$TMPDIR")"
    rm -rf "${TMPDIR:?}"/*
done <<CASES
:|$QUELMO convertalis ex ex aln o/res.m8 --format-output query,target,cigar --threads 4|Backtrace cigar is missing
:|$QUELMO convertalis ex ex aln o/res.m8 --format-output query,target,cigar --threads 1|Backtrace cigar is missing
:|$QUELMO convertalis ex ex aln /dev/stdout --format-output query,target,cigar --threads 4|Backtrace cigar is missing
:|$QUELMO convertalis ex ex badaln o/res.m8 --threads 2|Invalid database read
:|$QUELMO createtsv ex ex badaln o/res.tsv --threads 2|Invalid database read
mkdir o/sub_h.index|$QUELMO createsubdb keys ex o/sub|Output o/sub_h.index is a directory
:|$QUELMO_GPUEMU ungappedprefilter ex ex_pad o/gpu --gpu 1 --gpu-server 1 --gpu-server-wait-timeout 0 --threads 2|gpuserver for database ex_pad not found
ln -s ../archive.real o/archive.tar|$QUELMO db2tar badnames o/archive.tar|cannot be used as a tar member name
:|$QUELMO db2tar badnames o/archive.tar|cannot be used as a tar member name
:|env QUELMO_GPUEMU_DEVICE_MEMORY=1000 $QUELMO_GPUEMU ungappedprefilter ex ex_pad o/gpu --gpu 1 --threads 2|Failed to allocate
CASES
# The finished output a failed run was to replace is kept as it was.
rm -rf o; mkdir o; cp old.m8 o/res.m8
expect_status 1 "$QUELMO" convertalis ex ex aln o/res.m8 --format-output query,target,cigar --threads 4
expect_same o/res.m8 old.m8

# The same runs that succeed keep all of their outputs, links included.
rm -rf o; mkdir o
expect_status 0 "$QUELMO" createsubdb keys ex o/sub
[ -L o/sub_h ] && [ -L o/sub_h.index ] && [ -e o/sub.dbtype ] || fail "createsubdb lost its outputs: $(ls o | tr '\n' ' ')"
expect_status 0 "$QUELMO" convertalis ex ex aln o/res.m8 --threads 4
expect_same o/res.m8 old.m8
finish
