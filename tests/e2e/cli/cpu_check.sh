# The executable checks the CPU before anything else runs: on a CPU without
# the x86-64-v3 features it was built for, it names the missing feature and
# exits 1 instead of dying on an illegal instruction. Older CPUs are played by
# qemu's user-mode emulator; a build that does not run under qemu at all (the
# sanitizer runtime maps memory qemu cannot provide) skips the test.
. "$QUELMO_E2E_LIB"

command -v qemu-x86_64 >/dev/null || { echo "SKIP: qemu-x86_64 not installed"; exit 0; }
qemu-x86_64 -cpu Haswell "$QUELMO" version >"$T/out" 2>"$T/err"
if [ $? -ne 0 ]; then
    echo "SKIP: this build does not run under qemu"; exit 0
fi

NEEDS="This quelmo binary needs a CPU with the x86-64-v3 instruction set (AVX2, FMA, BMI2); this CPU lacks"
# cpu model, first missing feature
while read -r cpu missing; do
    expect_status 1 qemu-x86_64 -cpu "$cpu" "$QUELMO" version
    expect_contains "$T/err" "$NEEDS $missing"
    grep -q "Illegal instruction" "$T/err" && fail "$cpu: illegal instruction"
done <<'ROWS'
Westmere avx
SandyBridge avx2
ROWS
expect_status 0 qemu-x86_64 -cpu Haswell "$QUELMO" version
finish
