#!/bin/bash
# Nucleotide search against megablast, side by side: the sets of
# make_nucleotide_sets.py (151 contigs of a 4.6-Mb genome against a diverged
# relative, two 5.3-Mb genomes with rearrangements and repeats at 1-5%, 10,000
# reads of 100 nt against a 50-kb genome) and real assemblies from Debian's
# example packages, each row run by quelmo and then at once by blastn,
# several times, medians reported. The BLAST database builds are not timed.
# For quelmo the seconds of every step (createdb, prefilter, align,
# offsetalignment, convertalis, ...) are listed from its -v 3 log; its total
# includes createdb. The load (1, 5, 15 minutes) is printed with each row.
# Rows of the seeded sets: contigs, pair (easy-search), linsearch
# (easy-linsearch on the pair), reads (against megablast and blastn -task
# blastn). Real rows (ragout-examples, kleborate-examples; installed with
# apt-get when missing): ecoli-contigs (156 E. coli MG1655 contigs against
# DH1), ecoli-genome (the MG1655 genome against DH1), ecoli-linsearch
# (easy-linsearch on it), kleb-pair (Klebsiella HS11286 against MGH78578).
#
#   bench/workflow/nucleotide_megablast_bench.sh QUELMO [--threads N] [--reps N]
#       [--kmer K] [--rows "contigs pair linsearch reads ecoli-contigs ..."]
#       [--workdir DIR] [--scale F] [--baseline QUELMO2] [--no-blast]
#   (defaults: 4 threads, 3 repetitions, -k 11 for easy-search, the rows
#   contigs pair linsearch reads ecoli-contigs ecoli-genome, a temporary work
#   directory, scale 1 for the seeded sets, made when the work directory has
#   no data yet; --baseline: also time a second build in the same minute and
#   compare its result tables byte by byte with QUELMO's)
# Environment: BENCH_LOCK: a lock file every timed command waits for (flock;
# the wait is not timed).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,27p' "$0"; exit 2; }
quelmo=$(readlink -f "$1"); shift
. "$here/../lib/scope.sh"
threads=4; reps=3; kmer=11; rows="contigs pair linsearch reads ecoli-contigs ecoli-genome"; workdir=""; scale=1; baseline=""; no_blast=""
bench_options "threads reps kmer rows workdir scale baseline no-blast!" "$@"
[ -z "$baseline" ] || baseline=$(readlink -f "$baseline")
scope_workdir megablast-bench "$workdir"
blast=1
if [ -n "$no_blast" ] || ! command -v blastn > /dev/null; then
    blast=0
    [ -n "$no_blast" ] || echo "blastn not installed (Debian ncbi-blast+): quelmo only"
fi

# the query and target file of a row
query_of() {
    case $1 in
        contigs) echo data/contigs.fa ;; pair | linsearch) echo data/pair_b.fa ;; reads) echo data/reads.fa ;;
        ecoli-contigs) echo data/mg1655_contigs.fa ;; ecoli-genome | ecoli-linsearch) echo data/mg1655.fa ;;
        kleb-pair) echo data/kleb_hs11286.fa ;;
        *) echo "unknown row $1" >&2; exit 2 ;;
    esac
}
target_of() {
    case $1 in
        contigs) echo data/contig_ref.fa ;; pair | linsearch) echo data/pair_a.fa ;; reads) echo data/reads_ref.fa ;;
        ecoli-*) echo data/dh1.fa ;; kleb-pair) echo data/kleb_mgh78578.fa ;;
    esac
}
# the row whose megablast search a row is timed against
blast_row_of() { case $1 in linsearch) echo pair ;; ecoli-linsearch) echo ecoli-genome ;; *) echo "$1" ;; esac; }

# example_file PACKAGE NAME OUT: the file of PACKAGE whose path ends in NAME
# (.gz or .xz), uncompressed into OUT; the package is installed when missing
example_file() {
    [ -s "$3" ] && return 0
    if ! dpkg -s "$1" > /dev/null 2>&1; then
        echo "installing $1 (Debian) for the real rows"
        apt-get install -y -q "$1" > /dev/null
    fi
    local f
    f=$(dpkg -L "$1" | grep -E "/$2\.(gz|xz)\$" | head -1)
    [ -n "$f" ] || { echo "$1 holds no $2" >&2; exit 1; }
    case $f in *.gz) zcat "$f" ;; *.xz) xz -dc "$f" ;; esac > "$3.part"
    mv "$3.part" "$3"
}

mkdir -p data
for row in $rows; do
    query_of "$row" > /dev/null
    case $row in
        contigs | pair | linsearch | reads)
            [ -f data/reads.fa ] || python3 "$here/make_nucleotide_sets.py" data "$scale" ;;
        ecoli-*)
            example_file ragout-examples E.Coli/mg1655_contigs.fasta data/mg1655_contigs.fa
            example_file ragout-examples references/MG1655-K12.fasta data/mg1655.fa
            example_file ragout-examples references/DH1.fasta data/dh1.fa ;;
        kleb-pair)
            example_file kleborate-examples Klebs_HS11286.fna data/kleb_hs11286.fa
            example_file kleborate-examples MGH78578.fna data/kleb_mgh78578.fa ;;
    esac
done

if [ "$blast" -eq 1 ]; then
    for row in $rows; do
        b=$(blast_row_of "$row")
        [ -f "blast_${b}.ndb" ] || makeblastdb -in "$(target_of "$b")" -dbtype nucl -out "blast_$b" > /dev/null
    done
fi

# steps LOG: "step seconds" for every module run in a -v 3 workflow log,
# summed per module name
steps() {
    awk '/^[a-z][a-z0-9]* / { step = $1 }
        /^Time for processing/ && step != "" {
            s = 0
            for (i = 4; i <= NF; ++i) {
                v = $i + 0; u = $i; sub(/^[0-9]+/, "", u)
                s += u == "h" ? 3600 * v : u == "m" ? 60 * v : u == "s" ? v : v / 1000
            }
            if (!(step in t)) order[n++] = step
            t[step] += s; step = ""
        }
        END { for (i = 0; i < n; ++i) printf "%s %.3f\n", order[i], t[order[i]] }' "$1"
}

# run_quelmo LABEL BINARY ROW: one quelmo run of ROW, its table in LABEL.m8
run_quelmo() {
    local label=$1 bin=$2 row=$3 command=(easy-search -k "$kmer")
    # linsearch keeps the k-mer length of its index
    case $row in *linsearch) command=(easy-linsearch) ;; esac
    rm -rf "tmp_$label"
    timed "$label" "$bin" "${command[0]}" "$(query_of "$row")" "$(target_of "$row")" "$label.m8" "tmp_$label" \
        "${command[@]:1}" --search-type 3 --threads "$threads" -v 3
    steps "$label.log" > "$label.steps"
    rm -rf "tmp_$label"
}

# run_blast LABEL TASK ROW
run_blast() {
    timed "$1" blastn -task "$2" -query "$(query_of "$3")" -db "blast_$3" -outfmt 6 \
        -num_threads "$threads" -out "$1.m8"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# med NAME...: median seconds and median peak MB over the runs NAME...
med_secs() { for n in "$@"; do secs "$n"; done | median; }
med_mb() { for n in "$@"; do mb "$n"; echo; done | median; }

echo "quelmo $("$quelmo" version 2>/dev/null || echo '?'), $threads threads, -k $kmer, $reps repetitions, load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for row in $rows; do
    q=(); b=(); m=(); n=()
    for rep in $(seq 1 "$reps"); do
        run_quelmo "q_${row}_$rep" "$quelmo" "$row"
        q+=("q_${row}_$rep")
        if [ -n "$baseline" ]; then
            run_quelmo "b_${row}_$rep" "$baseline" "$row"
            b+=("b_${row}_$rep")
            cmp -s "q_${row}_$rep.m8" "b_${row}_$rep.m8" || echo "$row: the result table differs from the baseline's (q_${row}_$rep.m8)"
        fi
        if [ "$blast" -eq 1 ]; then
            # linsearch is timed against the same megablast search as pair
            run_blast "m_${row}_$rep" megablast "$(blast_row_of "$row")"
            m+=("m_${row}_$rep")
            if [ "$row" = reads ]; then
                run_blast "n_${row}_$rep" blastn reads
                n+=("n_${row}_$rep")
            fi
        fi
    done
    qs=$(med_secs "${q[@]}")
    line=$(printf '%-10s quelmo %7.2f s %5.0f MB, %6d lines' "$row" "$qs" "$(med_mb "${q[@]}")" "$(wc -l < "${q[0]}.m8")")
    if [ -n "$baseline" ]; then
        bs=$(med_secs "${b[@]}")
        line+=$(printf ' | baseline %7.2f s %5.0f MB (%.2fx)' "$bs" "$(med_mb "${b[@]}")" "$(awk -v a="$qs" -v b="$bs" 'BEGIN { print a / b }')")
    fi
    if [ "$blast" -eq 1 ]; then
        ms=$(med_secs "${m[@]}")
        line+=$(printf ' | megablast %6.2f s %5.0f MB, %6d lines: %.2fx' "$ms" "$(med_mb "${m[@]}")" \
            "$(wc -l < "${m[0]}.m8")" "$(awk -v a="$qs" -v b="$ms" 'BEGIN { print a / b }')")
        if [ "$row" = reads ]; then
            ns=$(med_secs "${n[@]}")
            line+=$(printf ' | blastn %6.2f s: %.2fx' "$ns" "$(awk -v a="$qs" -v b="$ns" 'BEGIN { print a / b }')")
        fi
    fi
    echo "$line, load $(cut -d' ' -f1-3 /proc/loadavg)"
    # median seconds per step over the repetitions (and the baseline's)
    step_med() { for l in "${@:2}"; do awk -v s="$1" '$1 == s { print $2 }' "$l.steps"; done | median; }
    cat "${q[@]/%/.steps}" | awk '{ print $1 }' | awk '!seen[$0]++' | while read -r step; do
        if [ -n "$baseline" ]; then
            printf '    %-16s %7.2f s | baseline %7.2f s\n' "$step" "$(step_med "$step" "${q[@]}")" "$(step_med "$step" "${b[@]}")"
        else
            printf '    %-16s %7.2f s\n' "$step" "$(step_med "$step" "${q[@]}")"
        fi
    done
done
