#!/bin/sh -e
# Linear-time clustering: k-mer matching, a Hamming-distance pre-clustering,
# then alignment and clustering of the pre-cluster representatives only.
# $1 sequences, $2 cluster result, $3 run directory.
set -f
checkArgs "<sequenceDB> <outDB> <tmp>" "in out tmp" "$@"

TMP_PATH="$3"

if notExists "${TMP_PATH}/pref.dbtype"; then
    # shellcheck disable=SC2086
    $RUNNER "$QUELMO" kmermatcher "$1" "${TMP_PATH}/pref" ${KMERMATCHER_PAR} || fail "kmermatcher died"
fi

if notExists "${TMP_PATH}/pref_rescore1.dbtype"; then
    # shellcheck disable=SC2086
    $RUNNER "$QUELMO" rescorediagonal "$1" "$1" "${TMP_PATH}/pref" "${TMP_PATH}/pref_rescore1" ${HAMMING_PAR} \
        || fail "Rescore with hamming distance step died"
fi

if notExists "${TMP_PATH}/pre_clust.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" clust "$1" "${TMP_PATH}/pref_rescore1" "${TMP_PATH}/pre_clust" ${CLUSTER_PAR} \
        || fail "Pre-clustering step died"
fi

awk '{ print $1 }' "${TMP_PATH}/pre_clust.index" > "${TMP_PATH}/order_redundancy"
if notExists "${TMP_PATH}/input_step_redundancy.dbtype" "${TMP_PATH}/input_step_redundancy_h.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" createsubdb "${TMP_PATH}/order_redundancy" "$1" "${TMP_PATH}/input_step_redundancy" ${VERBOSITY} \
        --subdb-mode 1 || fail "Createsubdb step died"
fi

if notExists "${TMP_PATH}/pref_filter1.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" createsubdb "${TMP_PATH}/order_redundancy" "${TMP_PATH}/pref" "${TMP_PATH}/pref_filter1" ${VERBOSITY} \
        --subdb-mode 1 || fail "Createsubdb step died"
fi

if notExists "${TMP_PATH}/pref_filter2.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" filterdb "${TMP_PATH}/pref_filter1" "${TMP_PATH}/pref_filter2" \
        --filter-file "${TMP_PATH}/order_redundancy" ${VERBOSITYANDCOMPRESS} || fail "Filterdb step died"
fi

INPUT="${TMP_PATH}/input_step_redundancy"
HITS="${TMP_PATH}/pref_filter2"
if [ -n "${FILTER}" ]; then
    if notExists "${TMP_PATH}/pref_rescore2.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" rescorediagonal "${INPUT}" "${INPUT}" "${HITS}" "${TMP_PATH}/pref_rescore2" \
            ${UNGAPPED_ALN_PAR} || fail "Ungapped alignment step died"
    fi
    HITS="${TMP_PATH}/pref_rescore2"
fi

if notExists "${TMP_PATH}/aln.dbtype"; then
    # shellcheck disable=SC2086
    $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${INPUT}" "${INPUT}" "${HITS}" "${TMP_PATH}/aln" ${ALIGNMENT_PAR} \
        || fail "Alignment step died"
fi

if notExists "${TMP_PATH}/clust.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" clust "${INPUT}" "${TMP_PATH}/aln" "${TMP_PATH}/clust" ${CLUSTER_PAR} || fail "Clustering step died"
fi

# shellcheck disable=SC2086
"$QUELMO" mergeclusters "$1" "$2" "${TMP_PATH}/pre_clust" "${TMP_PATH}/clust" ${MERGECLU_PAR} \
    || fail "mergeclusters died"

if [ -n "${REMOVE_TMP}" ]; then
    for DB in pref_filter1 pref pref_rescore1 pre_clust input_step_redundancy input_step_redundancy_h; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
    done
    rm -f "${TMP_PATH}/order_redundancy"
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/pref_filter2" ${VERBOSITY}
    if [ -n "${FILTER}" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/pref_rescore2" ${VERBOSITY}
    fi
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/aln" ${VERBOSITY}
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/clust" ${VERBOSITY}
    rm -f "${TMP_PATH}/tessaly.sh"
fi
