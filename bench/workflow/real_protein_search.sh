#!/bin/bash
# Protein search on real proteins next to DIAMOND and BLAST: the proteins of
# E. coli MG1655 against those of four Klebsiella pneumoniae genomes (made by
# bench/data/real_proteins.sh from Debian's example genomes). quelmo
# easy-search at -s 5.7 (its default) and -s 7.5, diamond blastp --sensitive
# and --ultra-sensitive, and blastp, each at e-value 1e-3 with up to 500
# targets a query (quelmo also with its default prefilter list of 300); wall time,
# peak memory, pairs, and the share of blastp's pairs each search finds
# (bench/pipeline/pair_recall.py). Databases are built beforehand, untimed.
#
#   bench/workflow/real_protein_search.sh QUELMO [--threads N] [--workdir DIR]
#       [--data DIR]   (the output folder of real_proteins.sh; made when missing)
#       [--rows NAME,...]   (quelmo-5.7-max300 quelmo-5.7-max500 quelmo-7.5-max300
#                            quelmo-7.5-max500 diamond-sensitive
#                            diamond-ultra-sensitive blastp; default all)
# Environment: BENCH_LOCK as in bench/lib/scope.sh.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,16p' "$0"; exit 2; }
quelmo=$(readlink -f "$1"); shift
. "$here/../lib/scope.sh"
threads=8; workdir=""; data=""; rows=""
bench_options "threads workdir data rows" "$@"
[ -z "$data" ] || data=$(readlink -f "$data")
scope_workdir real-search "$workdir"
[ -n "$data" ] || data=$work/data
sh "$here/../data/real_proteins.sh" "$data" > /dev/null
query=$data/ecoli_mg1655.faa
target=$data/klebsiella.faa

load() { cut -d' ' -f1 /proc/loadavg; }
results=()
row() { # NAME TABLE
    printf '%-26s %8.1f s %6d MB  load %s\n' "$1" "$(secs "$1")" "$(mb "$1")" "$(load)"
    results+=("$1=$2")
}

echo "$(grep -c '^>' "$query") MG1655 proteins against $(grep -c '^>' "$target") Klebsiella proteins, $threads threads, load $(load)"
[ -f target.dbtype ] || "$quelmo" createdb "$target" target -v 1
# -s 5.7 and 7.5, each with the default prefilter list of 300 targets a query
# and with 500, the peers' limit here (85 queries have more than 300 blastp
# targets).
for setting in "5.7 300" "5.7 500" "7.5 300" "7.5 500"; do
    set -- $setting
    name=quelmo-$1-max$2
    wanted "$name" || continue
    rm -rf "tmp-$name"
    timed "$name" "$quelmo" easy-search "$query" target "$name.m8" "tmp-$name" -s "$1" --max-seqs "$2" \
        -e 1e-3 --threads "$threads"
    row "$name" "$name.m8"
done
if command -v diamond > /dev/null; then
    [ -f target.dmnd ] || diamond makedb --in "$target" -d target.dmnd --quiet
    for mode in sensitive ultra-sensitive; do
        name=diamond-$mode
        wanted "$name" || continue
        timed "$name" diamond blastp -q "$query" -d target.dmnd -o "$name.m8" "--$mode" -e 1e-3 -k 500 \
            --threads "$threads" --quiet
        row "$name" "$name.m8"
    done
else
    echo "diamond not run (install Debian diamond-aligner)"
fi
if command -v blastp > /dev/null; then
    if wanted blastp || [ ! -s blastp.m8 ]; then
        [ -f target.pin ] || makeblastdb -in "$target" -dbtype prot -out target > /dev/null
        timed blastp blastp -query "$query" -db target -out blastp.m8 -outfmt 6 -evalue 1e-3 \
            -max_target_seqs 500 -num_threads "$threads"
        wanted blastp && row blastp blastp.m8
    fi
    python3 "$here/../pipeline/pair_recall.py" blastp.m8 "${results[@]}"
else
    echo "blastp not run (install Debian ncbi-blast+): no recall"
fi
