# Keeps, of psiblast's commented tabular output (-outfmt 7), the hit lines of
# each query's last iteration: psiblast lists the hits of every iteration.
BEGIN { FS = "\t" }
/^# Iteration:/ { it = $0; sub(/.*: */, "", it); next }
/^# Query:/ { q = $0; sub(/^# Query: */, "", q); sub(/ .*/, "", q); next }
/^#/ || NF < 12 { next }
{
    if (!(q in last) || it + 0 > last[q] + 0) { last[q] = it; rows[q] = ""; order[++n] = q }
    rows[q] = rows[q] $0 "\n"
}
END { for (i = 1; i <= n; i++) if (order[i] in rows) { printf "%s", rows[order[i]]; delete rows[order[i]] } }
