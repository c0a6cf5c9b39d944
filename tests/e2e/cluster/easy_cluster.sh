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

# Before the first step: an output that is a directory, and a file of the
# user's under an output's staging name, are refused; nothing is written.
mkdir d_cluster.tsv
echo mine > u_rep_seq.fasta.unfinished
# prefix | message
while IFS='|' read -r prefix msg; do
    expect_status 1 "$QUELMO" easy-cluster p.fa "$prefix" "tmp_$prefix" -k 5
    expect_contains "$T/out" "$msg"
    [ -e "$(run_dir "tmp_$prefix")/input.dbtype" ] && fail "easy-cluster $prefix ran its steps before refusing"
    ls -d "${prefix}"_* | grep -v -e d_cluster.tsv -e u_rep_seq.fasta.unfinished && fail "easy-cluster $prefix wrote outputs"
done <<CASES
d|Output d_cluster.tsv is a directory
u|Output u_rep_seq.fasta is built under the name u_rep_seq.fasta.unfinished
CASES
[ "$(cat u_rep_seq.fasta.unfinished)" = mine ] || fail "the user's u_rep_seq.fasta.unfinished changed"

# The FASTA files and the table replace older ones only when complete: with
# the run directory on another file system (/dev/shm, a tmpfs) and the disk
# full (a file size limit) while they are copied beside the outputs, the
# rerun fails, the older outputs stay byte for byte and nothing staged is
# left; without the limit the rerun places them.
FS2=$(mktemp -d /dev/shm/quelmo-e2e.XXXXXX 2>/dev/null) || { echo "SKIP: no scratch directory in /dev/shm"; finish; }
trap 'rm -rf "$T" "$FS2"' EXIT
if [ "$(stat -c %d "$FS2")" = "$(stat -c %d .)" ]; then
    echo "SKIP: /dev/shm is on the scratch directory's file system"
    finish
fi
limited() { limit=$1; shift; (trap '' XFSZ; ulimit -f "$limit" && exec "$@"); }
OUTS="all_seqs.fasta rep_seq.fasta cluster.tsv"
expect_status 0 "$QUELMO" easy-cluster "$PROTEINS" x "$FS2/tmp" --remove-tmp-files 0 -k 5
run=$(run_dir "$FS2/tmp")
# The rerun finds every step done: only the placing writes (the largest
# output, all_seqs.fasta, is over 50 KiB; the script below 32 KiB).
for f in $OUTS; do cp "x_$f" "ref_$f"; cp "x_$f" "$run/$f"; echo older > "x_$f"; cp "x_$f" "older_$f"; done
expect_status 1 limited 32 "$QUELMO" easy-cluster "$PROTEINS" x "$FS2/tmp" --remove-tmp-files 0 -k 5
expect_contains "$T/out" "Could not write x_all_seqs.fasta"
for f in $OUTS; do expect_same "x_$f" "older_$f"; done
ls -a | grep -e '^x_.*\.unfinished' -e '^x_.*\.lock' && fail "a failed placing left staged files"
expect_status 0 "$QUELMO" easy-cluster "$PROTEINS" x "$FS2/tmp" --remove-tmp-files 0 -k 5
for f in $OUTS; do expect_same "x_$f" "ref_$f"; done
ls -a | grep -e '^x_.*\.unfinished' -e '^x_.*\.lock' && fail "placing left staged files"
finish
