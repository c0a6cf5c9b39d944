# Keeps, of psiblast's commented tabular output (-outfmt 7), the hit lines of
# each query's last iteration: psiblast lists the hits of every iteration.
# With -v K=N only iterations up to N count (a query that converged earlier
# keeps its last one), which scores the run as if it had stopped after N.
BEGIN { FS = "\t" }
/^# Iteration:/ { it = $0; sub(/.*: */, "", it); next }
/^# Query:/ { q = $0; sub(/^# Query: */, "", q); sub(/ .*/, "", q); next }
/^#/ || NF < 12 { next }
K != "" && it + 0 > K + 0 { next }
{
    if (!(q in last)) { order[++n] = q }
    if (!(q in last) || it + 0 > last[q] + 0) { last[q] = it; rows[q] = "" }
    rows[q] = rows[q] $0 "\n"
}
END { for (i = 1; i <= n; i++) printf "%s", rows[order[i]] }
