#!/bin/bash
# Clustering speed and quality next to CD-HIT on a redundant protein set made
# from the SCOPe 40% domains (every domain with 1 to 13 mutated copies, about
# 110,000 sequences, seeded): wall time, peak memory, number of clusters and
# the fraction of members whose identity to their representative reaches the
# threshold, for easy-tessaly --min-seq-id 0.9, easy-cluster --min-seq-id 0.9
# and 0.5 (also by cd-hit's criterion), cd-hit -c 0.9 and cd-hit -c 0.5 -n 3. --input clusters another
# protein FASTA instead, such as the real proteins of six genomes that
# bench/data/real_proteins.sh makes (six_genomes.faa).
#
#   bench/workflow/cluster_vs_cdhit.sh QUELMO [--threads N] [--workdir DIR] [--no-cdhit]
#       [--rows NAME,...]   (rows: easy-tessaly-0.9 easy-cluster-0.9 easy-cluster-0.5
#                            easy-cluster-0.5-cdhit cd-hit-0.9 cd-hit-0.5; default all)
#       [--input FASTA]     (names must be unique in their first word)
# Environment: SCOPE_DIR (default /work/shared/data/bench/scope40); BENCH_LOCK:
# a lock file every timed command waits for (flock; the wait is not timed).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,16p' "$0"; exit 2; }
quelmo=$(readlink -f "$1"); shift
. "$here/../lib/scope.sh"
threads=8; workdir=""; no_cdhit=""; rows=""; input=""
bench_options "threads workdir no-cdhit! rows input" "$@"
[ -z "$input" ] || input=$(readlink -f "$input")
scope_workdir cluster-bench "$workdir"

if [ -n "$input" ]; then
    set_fa=$input
else
    set_fa=redundant.fa
    [ -f redundant.fa ] || python3 "$here/make_redundant_set.py" "$scope/astral-40-2.07.fa" redundant.fa --seed 1
fi
rm -rf seqs seqs.* seqs_h seqs_h.*
"$quelmo" createdb "$set_fa" seqs -v 1 --shuffle 0
echo "$set_fa: $(grep -c '^>' "$set_fa") sequences, $threads threads, load average $(cut -d' ' -f1-3 /proc/loadavg)"


# quality NAME TSV THRESHOLD: clusters, and the fraction of members (without
# the representatives) whose aligned identity to the representative is at
# least THRESHOLD; the members are aligned to their representative with align.
# Two identity measures: identical residues over the alignment length (what
# --min-seq-id checks by default) and over the shorter sequence's length
# (cd-hit's measure); a member without an alignment counts as below.
quality() {
    name=$1; tsv=$2; thr=$3
    awk 'FNR == NR { key[$2] = $1; next } ($1 in key) && ($2 in key) { print key[$1] "\t" key[$2] }' \
        seqs.lookup "$tsv" | sort -k1,1n -k2,2n > "$name.keys"
    rm -f "$name.clu"* "$name.aln"*
    "$quelmo" tsv2db "$name.keys" "$name.clu" --output-dbtype 6 -v 1
    "$quelmo" align seqs seqs "$name.clu" "$name.aln" -e 1e300 --alignment-mode 3 -a --threads "$threads" -v 1 \
        --cov-mode 0 -c 0 --min-seq-id 0 --max-accept 2147483647
    "$quelmo" prefixid "$name.aln" "$name.aln.tsv" --tsv -v 1
    clusters=$(cut -f1 "$tsv" | sort -u | wc -l)
    # Lines: query, target, score, identity, e-value, qstart, qend, qlen,
    # tstart, tend, tlen, backtrace (run lengths of M, I and D).
    fracs=$(awk -F'\t' -v thr="$thr" 'FNR == NR { if ($1 != $2) members++; next }
        $1 != $2 && !seen[$1 "\t" $2]++ {
            if ($4 >= thr) ok++
            len = 0; bt = $12
            while (match(bt, /^[0-9]+[MID]/)) { len += substr(bt, 1, RLENGTH - 1); bt = substr(bt, RLENGTH + 1) }
            shorter = $8 < $11 ? $8 : $11
            if (shorter > 0 && int($4 * len + 0.5) / shorter >= thr) okShort++
        }
        END { printf "%.4f %.4f", members ? ok / members : 0, members ? okShort / members : 0 }' \
        "$name.keys" "$name.aln.tsv")
    read -r secs kb < "$name.time"
    printf '%-24s %9.1f s %7d MB %8d clusters  members >= %.1f: %s (alignment length), %s (shorter length)\n' \
        "$name" "$secs" $((kb / 1024)) "$clusters" "$thr" "${fracs% *}" "${fracs#* }"
}

# steps NAME: seconds per module of a workflow run, from the "Time for
# processing" line that ends each step's log (repeated modules summed).
steps() {
    awk '/^[a-z][a-z0-9]* .* $/ && !/^Time / { module = $1 }
         /^Time for processing: / {
             split($4, h, "h"); split($5, m, "m"); split($6, s, "s"); split($7, ms, "ms")
             t[module] += h[1] * 3600 + m[1] * 60 + s[1] + ms[1] / 1000
             if (!(module in seen)) { seen[module] = 1; order[++n] = module }
         }
         END { line = "    steps:"; for (i = 1; i <= n; i++) line = line sprintf(" %s %.2f", order[i], t[order[i]]); print line }' "$1.log"
}

# The row easy-cluster-0.5-cdhit clusters by cd-hit's criterion: identity over
# the shorter sequence, no coverage asked, representatives by length (the
# default asks 80% coverage of both sequences).
for setting in "easy-tessaly 0.9" "easy-cluster 0.9" "easy-cluster 0.5" "easy-cluster 0.5 cdhit"; do
    set -- $setting
    name="$1-$2${3:+-$3}"
    wanted "$name" || continue
    extra=()
    [ -z "${3:-}" ] || extra=(--seq-id-mode 1 -c 0 --cluster-mode 2)
    rm -rf "$name"_* "tmp-$name"
    timed "$name" "$quelmo" "$1" "$set_fa" "$name" "tmp-$name" --min-seq-id "$2" --threads "$threads" "${extra[@]}"
    quality "$name" "${name}_cluster.tsv" "$2"
    steps "$name"
done

if [ -z "$no_cdhit" ] && command -v cd-hit > /dev/null; then
    for setting in "0.9 5" "0.5 3"; do
        set -- $setting
        name="cd-hit-$1"
        wanted "$name" || continue
        timed "$name" cd-hit -i "$set_fa" -o "$name.fa" -c "$1" -n "$2" -T "$threads" -M 0 -d 0
        # .clstr: ">Cluster n", then members, the representative marked with "*".
        awk '/^>Cluster/ { if (n) for (i = 1; i <= n; i++) print rep "\t" m[i]; n = 0; next }
             { id = $3; sub(/^>/, "", id); sub(/\.\.\.$/, "", id); m[++n] = id; if ($NF == "*") rep = id }
             END { for (i = 1; i <= n; i++) print rep "\t" m[i] }' "$name.fa.clstr" > "$name.tsv"
        quality "$name" "$name.tsv" "$1"
    done
else
    echo "cd-hit not run (install Debian cd-hit)"
fi
