#!/bin/sh -e
# Clustering from FASTA files to a cluster table and two FASTA files: the
# input becomes a database, the cluster or tessaly workflow clusters it and
# the conversion modules write the results. $@ are the input files.
set -f
for OUT in all_seqs.fasta rep_seq.fasta cluster.tsv; do
    checkFlatOutput "${RESULTS}_${OUT}"
done
if notExists "${TMP_PATH}/input.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" createdb "$@" "${TMP_PATH}/input" ${CREATEDB_PAR} || fail "query createdb died"
fi

if notExists "${TMP_PATH}/clu.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" "${CLUSTER_MODULE}" "${TMP_PATH}/input" "${TMP_PATH}/clu" "${TMP_PATH}/clu_tmp" ${CLUSTER_PAR} \
        || fail "Search died"
fi

if notExists "${TMP_PATH}/cluster.tsv"; then
    # shellcheck disable=SC2086
    "$QUELMO" createtsv "${TMP_PATH}/input" "${TMP_PATH}/input" "${TMP_PATH}/clu" "${TMP_PATH}/cluster.tsv" \
        ${THREADS_PAR} || fail "Convert Alignments died"
fi

if notExists "${TMP_PATH}/rep_seq.fasta"; then
    if notExists "${TMP_PATH}/clu_rep.dbtype" "${TMP_PATH}/clu_rep_h.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" result2repseq "${TMP_PATH}/input" "${TMP_PATH}/clu" "${TMP_PATH}/clu_rep" ${RESULT2REPSEQ_PAR} \
            || fail "Result2repseq  died"
    fi
    # shellcheck disable=SC2086
    "$QUELMO" result2flat "${TMP_PATH}/input" "${TMP_PATH}/input" "${TMP_PATH}/clu_rep" "${TMP_PATH}/rep_seq.fasta" \
        --use-fasta-header ${THREADS_PAR} || fail "result2flat died"
fi

if notExists "${TMP_PATH}/all_seqs.fasta"; then
    if notExists "${TMP_PATH}/clu_seqs.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" createseqfiledb "${TMP_PATH}/input" "${TMP_PATH}/clu" "${TMP_PATH}/clu_seqs" ${THREADS_PAR} \
            || fail "Result2repseq  died"
    fi
    # shellcheck disable=SC2086
    "$QUELMO" result2flat "${TMP_PATH}/input" "${TMP_PATH}/input" "${TMP_PATH}/clu_seqs" \
        "${TMP_PATH}/all_seqs.fasta" ${THREADS_PAR} || fail "result2flat died"
fi

placeOutputs "${RESULTS}" all_seqs.fasta rep_seq.fasta cluster.tsv

if [ -n "${REMOVE_TMP}" ]; then
    for DB in input input_h clu_seqs clu_seqs_h clu_rep clu_rep_h clu; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY_PAR}
    done
    removeTree "${TMP_PATH}/clu_tmp"
    rm -f "${TMP_PATH}/easycluster.sh"
fi
