#!/usr/bin/env bash
# The Smith-Waterman launchers and kernels in the nvcc objects of the GPU
# library (demangled symbols of the archive): every (kind, element type,
# groupsize, numRegs, selection) of the grid exactly once per kind of symbol,
# nothing else, and each in the instantiation unit of its element type.
# Usage: sw_instances.sh <libquelmo_gpu_cuda.a>
set -euo pipefail
archive=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Expected grid: single tile groupsize 4, 8, 16 with numRegs 4..44 and 32
# with 4..32; multi tile 8 with 24..36, 16 with 20..32, 32 with 20..28.
{
    for t in float int; do
        for sel in counting list; do
            for g in 4 8 16; do for r in $(seq 4 4 44); do echo "singletile $t $g $r $sel"; done; done
            for r in $(seq 4 4 32); do echo "singletile $t 32 $r $sel"; done
            for r in 24 28 32 36; do echo "multitile $t 8 $r $sel"; done
            for r in 20 24 28 32; do echo "multitile $t 16 $r $sel"; done
            for r in 20 24 28; do echo "multitile $t 32 $r $sel"; done
        done
    done
} | sort > "$tmp/expected"
[ "$(wc -l < "$tmp/expected")" -eq 208 ] || { echo "the expected grid is not 208 instances"; exit 1; }

# "member: symbol" lines of the defined, demangled symbols of the instantiation units.
nm -C --defined-only -A "$archive" 2>/dev/null | grep 'pssmkernels_smithwaterman_instantiation_' > "$tmp/symbols" || true

# One line per instance and unit: unit, unit element type, kind, type,
# groupsize, numRegs, selection. Functions only (the launchers' statics have
# symbols too), and the kernel's host-side symbols counted once per unit.
extract() { # $1: function name prefix
    sed -nE "s/^.*(pssmkernels_smithwaterman_instantiation_(float|dpx)_[a-z0-9_]*\.cu\.o):[0-9a-f]+ [TtWw] void trelvik::$1_(singletile|multitile)<(float|int), 512, ([0-9]+), ([0-9]+), true, true, trelvik::TopNMaximaArrayWithExtra<trelvik::AlignmentEndPosition>, (thrust::[A-Za-z0-9_:]*counting_iterator<int|int\*).*$/\1 \2 \3 \4 \5 \6 \7/p" "$tmp/symbols" |
        sed -E 's/ thrust::[A-Za-z0-9_:]*counting_iterator<int$/ counting/; s/ int\*$/ list/' | sort -u
}

status=0
for what in call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm; do
    extract "$what" > "$tmp/found"
    # a float unit holds float instances, a dpx unit int instances
    if awk '($2 == "float" && $4 != "float") || ($2 == "dpx" && $4 != "int") { bad = 1 } END { exit !bad }' "$tmp/found"; then
        echo "$what: an instance in the unit of the other element type"
        status=1
    fi
    cut -d' ' -f3- "$tmp/found" | sort > "$tmp/got"
    if ! diff -u "$tmp/expected" "$tmp/got" > "$tmp/diff"; then
        echo "$what: instances differ from the grid (- missing, + extra or repeated):"
        grep -E '^[-+][a-z]' "$tmp/diff" | head -40
        status=1
    else
        echo "$what: $(wc -l < "$tmp/got") instances, as the grid"
    fi
done
exit $status
