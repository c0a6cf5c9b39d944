#!/bin/sh -e
# Iterative search of sequences against a profile database that carries its
# member alignments ($2_aln) and member sequences ($2_seq): the first iteration
# is an exhaustive search; each later one searches the profile built in the
# iteration before against the consensus sequences of the target profiles.
# $1 query, $2 target profiles, $3 result, $4 run directory.
set -f
requireQuelmo
checkArgs "<queryDB> <targetDB> <outDB> <tmp>" "in in out tmp ..." "$@"

QUERYDB="$1"
TARGET="$2"
TMP_PATH="$4"
NUM_IT="${NUM_IT:-3}"
STEP=0
while [ "$STEP" -lt "$NUM_IT" ]; do
    PREV=$((STEP - 1))
    if [ "$STEP" -eq 0 ]; then
        if notExists "${TMP_PATH}/aln_0.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" search "${QUERYDB}" "${TARGET}" "${TMP_PATH}/aln_0" "${TMP_PATH}" ${SEARCH_PAR} \
                || fail "Slicesearch died"
        fi
        # The consensus sequences are an intermediate of this run: they live
        # in the run directory, not beside the user's target database.
        if notExists "${TMP_PATH}/target_consensus.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" profile2consensus "$2" "${TMP_PATH}/target_consensus" ${CONSENSUS_PAR} \
                || fail "Profile2Consensus died"
        fi
        TARGET="${TMP_PATH}/target_consensus"
    else
        if notExists "${TMP_PATH}/pref_${STEP}.dbtype"; then
            if notExists "${TMP_PATH}/pref_tmp_${STEP}.dbtype"; then
                PAR="$(valueOf "PREFILTER_PAR_${STEP}")"
                # shellcheck disable=SC2086
                $RUNNER "$QUELMO" prefilter "${QUERYDB}" "${TARGET}" "${TMP_PATH}/pref_tmp_${STEP}" ${PAR} \
                    || fail "Prefilter died"
            fi
            # shellcheck disable=SC2086
            "$QUELMO" subtractdbs "${TMP_PATH}/pref_tmp_${STEP}" "${TMP_PATH}/aln_${PREV}" "${TMP_PATH}/pref_${STEP}" \
                ${SUBTRACT_PAR} || fail "Subtract died"
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/pref_tmp_${STEP}" ${VERBOSITY}
        fi
        if notExists "${TMP_PATH}/aln_${STEP}.dbtype"; then
            if notExists "${TMP_PATH}/aln_tmp_${STEP}.dbtype"; then
                PAR="$(valueOf "ALIGNMENT_PAR_${STEP}")"
                # shellcheck disable=SC2086
                $RUNNER "$QUELMO" align "${QUERYDB}" "$2" "${TMP_PATH}/pref_${STEP}" "${TMP_PATH}/aln_tmp_${STEP}" \
                    ${PAR} || fail "Alignment died"
            fi
            # shellcheck disable=SC2086
            "$QUELMO" mergedbs "${QUERYDB}" "${TMP_PATH}/aln_${STEP}" "${TMP_PATH}/aln_${PREV}" \
                "${TMP_PATH}/aln_tmp_${STEP}" ${VERBOSITY} || fail "Mergedbs died"
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/aln_tmp_${STEP}" ${VERBOSITY}
        fi
    fi
    if [ "$STEP" -ne $((NUM_IT - 1)) ]; then
        if notExists "${TMP_PATH}/profile_${STEP}.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" expand2profile "${QUERYDB}" "${2}_seq" "${TMP_PATH}/aln_${STEP}" "${2}_aln" \
                "${TMP_PATH}/profile_${STEP}" ${EXPANDPROFILE_PAR} || fail "Expand2Profile died"
        fi
    else
        # shellcheck disable=SC2086
        "$QUELMO" expandaln "${QUERYDB}" "${2}_seq" "${TMP_PATH}/aln_${STEP}" "${2}_aln" "$3" ${EXPANDALN_PAR} \
            || fail "Expandaln died"
    fi
    QUERYDB="${TMP_PATH}/profile_${STEP}"
    STEP=$((STEP + 1))
done

if [ -n "${REMOVE_TMP}" ]; then
    STEP=0
    while [ "$STEP" -lt "$NUM_IT" ]; do
        for DB in "pref_${STEP}" "aln_${STEP}" "profile_${STEP}" "profile_${STEP}_h"; do
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
        done
        STEP=$((STEP + 1))
    done
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/target_consensus" ${VERBOSITY}
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/target_consensus_h" ${VERBOSITY}
    rm -f "${TMP_PATH}/iterativepp.sh"
fi
