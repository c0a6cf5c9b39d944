# easy-tessaly killed at every file operation of its run over the three
# outputs of another input, and on a full disk (killed_workflows.inc); its
# createsubdb --subdb-mode 1 steps rerun over their own links.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"

wf_proteins
OLDER="$QUELMO easy-tessaly $T/b.fa c tmp --threads 1"
NEWER="$QUELMO easy-tessaly $T/a.fa c tmp --threads 1"
OUTS="c_all_seqs.fasta c_rep_seq.fasta c_cluster.tsv"
wf_prepare
wf_kills
# Its two createsubdb --subdb-mode 1 steps stopped once their links are made
# and before their type file is (the shim counts no file creation): the
# rerun replaces the step's own links and finishes. The kill comes just
# before the next step's first operation; the type file goes by hand.
for step in input_step_redundancy:pref_filter1 pref_filter1:pref_filter2; do
    out=${step%:*} next=${step#*:}
    n=$(grep -m1 "/$next[.]" "$T/ref.ops" | cut -d' ' -f1)
    [ -n "$n" ] || { fail "no operation of the step writing $next"; continue; }
    w="$T/k$out"
    wf_copy_older "$w"
    # shellcheck disable=SC2086
    killed_at "$n" "$w" $NEWER
    set -- "$w"/tmp/*/clu_tmp/*/"$out"
    [ -L "$1" ] && [ -e "$1.dbtype" ] || { fail "the kill before $next left no finished $out"; continue; }
    rm "$1.dbtype"
    wf_rerun_finishes "$w" "a kill before the type file of $out"
done
# A full disk: every file of the run over 32 KiB (the script is not) is
# cut, with all 248 sequences as the input.
NEWER="$QUELMO easy-tessaly $T/all.fa c tmp --threads 1"
wf_prepare
wf_full_disk 32
finish
