# easy-cluster and easy-tessaly from a FASTA file: two identical sequences and
# a different one give the two-cluster table, two representatives and all
# three sequences by cluster; with the default clean-up no intermediate
# database stays; --remove-tmp-files 0 keeps them. Short k-mers (-k 5) keep
# the prefilter tables small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

SEQ=MKVLAAGIVALLLAAGCSSHHHHHHKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYMKVLAAGIVALLLA
OTHER=PPGGWWYYRRKKDDEECCHHNNQQSSTTPPGGWWYYRRKKDDEECCHHNNQQSSTTPPGGWWYYRRKK
printf '>a first\n%s\n>b second\n%s\n>c third\n%s\n' "$SEQ" "$SEQ" "$OTHER" > p.fa

for module in easy-cluster easy-tessaly; do
    extra=""
    [ "$module" = easy-cluster ] && extra="-k 5"
    expect_status 0 "$QUELMO" "$module" p.fa "out_$module" "tmp_$module" $extra
    check_two_clusters "out_${module}_cluster.tsv"
    [ "$(grep -c '^>' "out_${module}_rep_seq.fasta")" -eq 2 ] || fail "$module: not 2 representatives"
    grep -q -e '^>a first' -e '^>b second' "out_${module}_rep_seq.fasta" || fail "$module: no representative of a and b"
    expect_contains "out_${module}_rep_seq.fasta" ">c third"
    [ "$(grep -c '^>' "out_${module}_all_seqs.fasta")" -eq 5 ] || fail "$module: all_seqs holds not 2 clusters of 3 sequences"
    left=$(find "tmp_$module" -name '*.dbtype' | head -3)
    [ -z "$left" ] || fail "$module left intermediate databases: $left"
done

expect_status 0 "$QUELMO" easy-cluster p.fa kept tmpk --remove-tmp-files 0 -k 5
[ -f "$(run_dir tmpk)/clu.dbtype" ] || fail "--remove-tmp-files 0 did not keep the cluster database"
[ -d "$(run_dir tmpk)/clu_tmp" ] || fail "--remove-tmp-files 0 did not keep the nested run directory"
finish
