# easy-cluster and easy-tessaly from a FASTA file: two identical sequences and
# a different one give the two-cluster table, two representatives and all
# three sequences by cluster; with the default clean-up no intermediate
# database stays; --remove-tmp-files 0 keeps them. The same from nucleotide
# reads in two FASTQ files (a and c in one, b in the other), whose input
# database holds one data file per input for the sequences and the headers.
# Short k-mers (-k 5, -k 11) keep the prefilter tables small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

SEQ=MKVLAAGIVALLLAAGCSSHHHHHHKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYMKVLAAGIVALLLA
OTHER=PPGGWWYYRRKKDDEECCHHNNQQSSTTPPGGWWYYRRKKDDEECCHHNNQQSSTTPPGGWWYYRRKK
printf '>a first\n%s\n>b second\n%s\n>c third\n%s\n' "$SEQ" "$SEQ" "$OTHER" > p.fa

# fastq NAME SEQUENCE: one FASTQ record.
fastq() { printf '@%s\n%s\n+\n%s\n' "$1" "$2" "$(echo "$2" | tr 'ACGT' 'IIII')"; }
NSEQ=$(awk '/^>/ { n++; next } n == 1' "$DNA" | tr -d '\n' | cut -c101-250)
NOTHER=$(awk '/^>/ { n++; next } n == 2' "$DNA" | tr -d '\n' | cut -c101-250)
{ fastq "a first" "$NSEQ"; fastq "c third" "$NOTHER"; } > R1.fq
fastq "b second" "$NSEQ" > R2.fq

# module | -k | inputs
while IFS='|' read -r module k inputs; do
    module=${module// /}; inputs=${inputs# }
    extra=""
    [ "$module" = easy-cluster ] && extra="-k ${k// /}"
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" "$module" $inputs "out_$module" "tmp_$module" $extra
    check_two_clusters "out_${module}_cluster.tsv"
    [ "$(grep -c '^>' "out_${module}_rep_seq.fasta")" -eq 2 ] || fail "$module $inputs: not 2 representatives"
    grep -q -e '^>a first' -e '^>b second' "out_${module}_rep_seq.fasta" || fail "$module $inputs: no representative of a and b"
    expect_contains "out_${module}_rep_seq.fasta" ">c third"
    [ "$(grep -c '^>' "out_${module}_all_seqs.fasta")" -eq 5 ] || fail "$module $inputs: all_seqs holds not 2 clusters of 3 sequences"
    left=$(find "tmp_$module" -name '*.dbtype' | head -3)
    [ -z "$left" ] || fail "$module $inputs left intermediate databases: $left"
    rm -rf "tmp_$module" "out_$module"*
done <<EOF_ROWS
easy-cluster | 5  | p.fa
easy-tessaly |    | p.fa
easy-cluster | 11 | R1.fq R2.fq
easy-tessaly |    | R1.fq R2.fq
EOF_ROWS

expect_status 0 "$QUELMO" easy-cluster p.fa kept tmpk --remove-tmp-files 0 -k 5
[ -f "$(run_dir tmpk)/clu.dbtype" ] || fail "--remove-tmp-files 0 did not keep the cluster database"
[ -d "$(run_dir tmpk)/clu_tmp" ] || fail "--remove-tmp-files 0 did not keep the nested run directory"
finish
