#!/bin/bash
# Per-step wall time, CPU time and peak memory of easy-tessaly on a large
# redundant set (make_scale_cluster_set.py: SCOPe rounds with mutated copies
# and shuffled records), at each thread count given, plus the time of a
# createdb of the same input. Every module call of the workflow goes through
# a wrapper (the workflow calls whatever binary started it) that times it.
#
#   bench/workflow/tessaly_steps_bench.sh QUELMO [--count N] [--threads "8 15"] [--workdir DIR]
# Environment: SCOPE_DIR (default /work/shared/data/bench/scope40).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,9p' "$0"; exit 2; }
quelmo=$(readlink -f "$1"); shift
. "$here/../lib/scope.sh"
count=3000000; threads="8 15"; workdir=""
bench_options "count threads workdir" "$@"
scope_workdir tessaly-bench "$workdir"
input=set$count.fa
[ -f "$input" ] || python3 "$here/make_scale_cluster_set.py" "$scope/astral-40-2.07.fa" "$count" "$input" --jobs 4

# The wrapper logs "module wall cpu peakKB" per call; nested workflow calls go
# through it as well because it passes its own name on as argv[0].
cat > wrap.sh <<WRAP
#!/bin/bash
/usr/bin/time -a -o "$work/steps.log" -f "\$1 %e %U %S %M" bash -c 'exec -a "\$0" "\$@"' "$work/wrap.sh" "$quelmo" "\$@"
WRAP
chmod +x wrap.sh

echo "$(grep -c '^>' "$input") sequences; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for t in $threads; do
    rm -rf "run$t" steps.log; mkdir "run$t"
    start=$(date +%s.%N)
    bash -c 'exec -a "$0" "$@"' "$work/wrap.sh" "$quelmo" easy-tessaly "$input" "run$t/res" "run$t/tmp" \
        --threads "$t" -v 1 > "run$t/log" 2>&1 || { tail -5 "run$t/log" >&2; exit 1; }
    total=$(echo "$(date +%s.%N) - $start" | bc)
    rm -rf "db$t"*; mkdir "db$t"
    /usr/bin/time -a -o steps.log -f "createdb-alone %e %U %S %M" \
        "$quelmo" createdb "$input" "db$t/db" -v 1 > /dev/null
    echo "== $t threads: easy-tessaly $total s (load $(cut -d' ' -f1 /proc/loadavg))"
    # Calls of one module are summed; the workflow call itself is left out.
    awk '$1 != "easy-tessaly" { n[$1]++; w[$1] += $2; c[$1] += $3 + $4; if ($5 > m[$1]) m[$1] = $5; o[$1] = o[$1] ? o[$1] : ++k }
         END { printf "%-18s %5s %8s %8s %9s\n", "step", "calls", "wall_s", "cpu_s", "peak_MB";
               for (s in o) order[o[s]] = s
               for (i = 1; i <= k; i++) { s = order[i]; printf "%-18s %5d %8.2f %8.2f %9.0f\n", s, n[s], w[s], c[s], m[s] / 1024 } }' steps.log
    mv steps.log "steps$t.log"
done
