#!/bin/sh -e
# Nucleotide clustering: tessaly removes redundancy, the representatives are
# searched against themselves on both strands, the alignments are mapped back
# onto the representatives, clustered, and both clusterings are merged.
# $1 sequences, $2 cluster result, $3 run directory.
set -f
checkArgs "<sequenceDB> <outDB> <tmp>" "in out tmp" "$@"

TMP_PATH="$3"

mkdir -p "${TMP_PATH}/tessaly"
if notExists "${TMP_PATH}/clu_redundancy.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" tessaly "$1" "${TMP_PATH}/clu_redundancy" "${TMP_PATH}/tessaly" ${TESSALY_PAR} || fail "tessaly died"
fi

if notExists "${TMP_PATH}/input_step_redundancy.dbtype" "${TMP_PATH}/input_step_redundancy_h.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" createsubdb "${TMP_PATH}/clu_redundancy" "$1" "${TMP_PATH}/input_step_redundancy" ${VERBOSITY} \
        --subdb-mode 1 || fail "createsubdb died"
fi

INPUT="${TMP_PATH}/input_step_redundancy"
if notExists "${TMP_PATH}/query_seqs.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" extractframes "${INPUT}" "${TMP_PATH}/query_seqs" ${EXTRACT_FRAMES_PAR} || fail "Extractframes died"
fi
QUERY="${TMP_PATH}/query_seqs"

if notExists "${TMP_PATH}/pref.dbtype"; then
    # shellcheck disable=SC2086
    $RUNNER "$QUELMO" prefilter "${QUERY}" "${INPUT}" "${TMP_PATH}/pref" ${PREFILTER_PAR} || fail "Prefilter step died"
fi

if [ -n "${ALIGNMENT_MODE_NOT_SET}" ]; then
    if notExists "${TMP_PATH}/aln_ungapped.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" rescorediagonal "${QUERY}" "${INPUT}" "${TMP_PATH}/pref" "${TMP_PATH}/aln_ungapped" \
            ${RESCORE_ALN_PAR} || fail "Alignment step died"
    fi
    if notExists "${TMP_PATH}/pref_subtract.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" subtractdbs "${TMP_PATH}/pref" "${TMP_PATH}/aln_ungapped" "${TMP_PATH}/pref_subtract" \
            ${THREADSANDCOMPRESS_PAR} || fail "Alignment step died"
    fi
    if notExists "${TMP_PATH}/aln_gapped.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" align "${QUERY}" "${INPUT}" "${TMP_PATH}/pref_subtract" "${TMP_PATH}/aln_gapped" \
            ${ALIGNMENT_PAR} || fail "Alignment step died"
    fi
    if notExists "${TMP_PATH}/aln.dbtype"; then
        # Both lists of a query: the pairs the ungapped step accepted and the
        # gapped alignments of the rest (keeping only the longer entry would
        # drop one of them).
        # shellcheck disable=SC2086
        "$QUELMO" mergedbs "${QUERY}" "${TMP_PATH}/aln" "${TMP_PATH}/aln_ungapped" "${TMP_PATH}/aln_gapped" \
            ${VERBOSITY} || fail "Mergedbs died"
    fi
else
    if notExists "${TMP_PATH}/aln.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${QUERY}" "${INPUT}" "${TMP_PATH}/pref" "${TMP_PATH}/aln" \
            ${ALIGNMENT_PAR} || fail "Alignment step died"
    fi
fi

if notExists "${TMP_PATH}/aln_off.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" offsetalignment "${INPUT}" "${QUERY}" "${INPUT}" "${INPUT}" "${TMP_PATH}/aln" "${TMP_PATH}/aln_off" \
        ${OFFSETALIGNMENT_PAR} || fail "Offset step died"
fi

if notExists "${TMP_PATH}/clu.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" clust "${INPUT}" "${TMP_PATH}/aln_off" "${TMP_PATH}/clu" ${CLUSTER_PAR} || fail "Clustering step died"
fi

# shellcheck disable=SC2086
"$QUELMO" mergeclusters "$1" "$2" "${TMP_PATH}/clu_redundancy" "${TMP_PATH}/clu" ${MERGECLU_PAR} \
    || fail "Merging of clusters has died"

if [ -n "${REMOVE_TMP}" ]; then
    for DB in query_seqs query_seqs_h clu_redundancy input_step_redundancy input_step_redundancy_h pref aln \
        aln_off clu aln_ungapped pref_subtract aln_gapped; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
    done
    removeTree "${TMP_PATH}/tessaly"
    rm -f "${TMP_PATH}/nucleotide_clustering.sh"
fi
