#!/bin/sh
# Compiler launcher of the nvcc units: runs the compile command, keeps the
# ptxas register report (from --ptxas-options=-v) next to the object as
# <object>.ptxas instead of printing it, and fails the compile when a kernel
# spills registers on one of the checked architectures.
# usage: ptxas_report.sh "80 90" -- <command...>
archs=$1
shift
[ "$1" = "--" ] && shift
object=""
previous=""
for arg in "$@"; do
    [ "$previous" = "-o" ] && object=$arg
    previous=$arg
done
log=$(mktemp)
"$@" 2>"$log"
status=$?
if [ -n "$object" ] && grep -q "^ptxas info" "$log"; then
    grep -E "^ptxas info|bytes stack frame" "$log" >"$object.ptxas"
    grep -vE "^ptxas info|bytes stack frame" "$log" >&2
    if [ "$status" -eq 0 ]; then
        spills=$(awk -v archs=" $archs " '
            /Compiling entry function/ {
                name = $0; sub(/^[^'\'']*'\''/, "", name); sub(/'\''.*/, "", name)
                arch = $0; sub(/.*for '\''sm_/, "", arch); sub(/'\''.*/, "", arch)
            }
            /bytes spill stores/ {
                stores = $0; sub(/ bytes spill stores.*/, "", stores); sub(/.*, /, "", stores)
                loads = $0; sub(/ bytes spill loads.*/, "", loads); sub(/.*stores, /, "", loads)
                if (index(archs, " " arch " ") > 0 && (stores + 0 > 0 || loads + 0 > 0))
                    print "sm_" arch ": " stores " bytes spill stores, " loads " bytes spill loads: " name
            }' "$object.ptxas")
        if [ -n "$spills" ]; then
            echo "register spills in $object (report: $object.ptxas):" >&2
            echo "$spills" | c++filt >&2
            status=1
        fi
    fi
else
    cat "$log" >&2
fi
rm -f "$log"
exit "$status"
