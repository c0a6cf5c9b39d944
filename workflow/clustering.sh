#!/bin/sh -e
# Single-step clustering: near-identical sequences are merged by hashing, the
# remaining representatives are clustered in one prefilter, alignment and
# clustering pass, and both clusterings are merged.
# $1 sequences, $2 cluster result, $3 run directory.
set -f
checkArgs "<sequenceDB> <outDB> <tmp>" "in out tmp" "$@"

TMP_PATH="$3"

if notExists "${TMP_PATH}/aln_redundancy.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" clusthash "$1" "${TMP_PATH}/aln_redundancy" ${DETECTREDUNDANCY_PAR} || fail "Fast filter step ${STEP} died"
fi

if notExists "${TMP_PATH}/clu_redundancy.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" clust "$1" "${TMP_PATH}/aln_redundancy" "${TMP_PATH}/clu_redundancy" ${CLUSTER_PAR} \
        || fail "Fast Cluster filter step ${STEP} died"
fi

if notExists "${TMP_PATH}/input_step_redundancy.dbtype" "${TMP_PATH}/input_step_redundancy_h.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" createsubdb "${TMP_PATH}/clu_redundancy" "$1" "${TMP_PATH}/input_step_redundancy" ${VERBOSITY} \
        --subdb-mode 1 || fail "Quelmo order step ${STEP} died"
fi

INPUT="${TMP_PATH}/input_step_redundancy"
if notExists "${TMP_PATH}/pref.dbtype"; then
    # shellcheck disable=SC2086
    $RUNNER "$QUELMO" prefilter "${INPUT}" "${INPUT}" "${TMP_PATH}/pref" ${PREFILTER_PAR} || fail "Prefilter died"
fi

if notExists "${TMP_PATH}/aln.dbtype"; then
    # shellcheck disable=SC2086
    $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${INPUT}" "${INPUT}" "${TMP_PATH}/pref" "${TMP_PATH}/aln" ${ALIGNMENT_PAR} \
        || fail "Alignment died"
fi

if notExists "${TMP_PATH}/clu_step0.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" clust "${INPUT}" "${TMP_PATH}/aln" "${TMP_PATH}/clu_step0" ${CLUSTER_PAR} || fail "Clustering died"
fi

# shellcheck disable=SC2086
"$QUELMO" mergeclusters "$1" "$2" "${TMP_PATH}/clu_redundancy" "${TMP_PATH}/clu_step0" ${MERGECLU_PAR} \
    || fail "Merging of clusters has died"

if [ -n "${REMOVE_TMP}" ]; then
    for DB in pref aln clu_step0 clu_redundancy aln_redundancy input_step_redundancy input_step_redundancy_h; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
    done
    rm -f "${TMP_PATH}/clustering.sh"
fi
