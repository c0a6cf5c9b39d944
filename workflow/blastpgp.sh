#!/bin/sh -e
# Iterative profile search: every iteration aligns the query (sequence first,
# then the profile of the iteration before) against the target, keeps only the
# targets not aligned before, and builds the profile for the next iteration.
# $1 query, $2 target, $3 result, $4 run directory.
set -f
requireQuelmo
checkArgs "<queryDB> <targetDB> <outDB> <tmp>" "in in out tmp" "$@"

QUERYDB="$1"
TMP_PATH="$4"
NUM_IT="${NUM_IT:-3}"
STEP=0
while [ "$STEP" -lt "$NUM_IT" ]; do
    PREV=$((STEP - 1))
    if [ "$STEP" -eq 0 ]; then
        PREF_OUT="${TMP_PATH}/pref_0"
        ALN_OUT="${TMP_PATH}/aln_0"
    else
        PREF_OUT="${TMP_PATH}/pref_tmp_${STEP}"
        ALN_OUT="${TMP_PATH}/aln_tmp_${STEP}"
    fi
    if notExists "${TMP_PATH}/pref_tmp_${STEP}.done"; then
        case "${PREFMODE}" in
        EXHAUSTIVE)
            fake_pref "${QUERYDB}" "$2" "${PREF_OUT}"
            ;;
        UNGAPPED)
            PAR="$(valueOf "UNGAPPEDPREFILTER_PAR_${STEP}")"
            # shellcheck disable=SC2086
            $RUNNER "$QUELMO" ungappedprefilter "${QUERYDB}" "$2" "${PREF_OUT}" ${PAR} \
                || fail "Prefilter died"
            ;;
        *)
            PAR="$(valueOf "PREFILTER_PAR_${STEP}")"
            # shellcheck disable=SC2086
            $RUNNER "$QUELMO" prefilter "${QUERYDB}" "$2" "${PREF_OUT}" ${PAR} \
                || fail "Prefilter died"
            ;;
        esac
        touch "${TMP_PATH}/pref_tmp_${STEP}.done"
    fi

    if [ "$STEP" -ge 1 ] && notExists "${TMP_PATH}/pref_${STEP}.done"; then
        # shellcheck disable=SC2086
        "$QUELMO" subtractdbs "${TMP_PATH}/pref_tmp_${STEP}" "${TMP_PATH}/aln_${PREV}" "${TMP_PATH}/pref_${STEP}" \
            ${SUBSTRACT_PAR} || fail "Substract died"
        touch "${TMP_PATH}/pref_${STEP}.done"
    fi
    # The inputs of a finished step go after its record: a rerun after a
    # kill between the two must not need them again.
    if [ "$STEP" -ge 1 ]; then
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/pref_tmp_${STEP}" ${VERBOSITY}
    fi

    if notExists "${TMP_PATH}/aln_tmp_${STEP}.done"; then
        PAR="$(valueOf "ALIGNMENT_PAR_${STEP}")"
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${QUERYDB}" "$2" "${TMP_PATH}/pref_${STEP}" "${ALN_OUT}" ${PAR} \
            || fail "Alignment died"
        touch "${TMP_PATH}/aln_tmp_${STEP}.done"
    fi

    if [ "$STEP" -ge 1 ] && notExists "${TMP_PATH}/aln_${STEP}.done"; then
        if [ "$STEP" -eq $((NUM_IT - 1)) ]; then
            MERGED="$3"
        else
            MERGED="${TMP_PATH}/aln_${STEP}"
        fi
        # shellcheck disable=SC2086
        "$QUELMO" mergedbs "${QUERYDB}" "${MERGED}" "${TMP_PATH}/aln_${PREV}" "${TMP_PATH}/aln_tmp_${STEP}" \
            ${VERBOSITY} || fail "Alignment died"
        touch "${TMP_PATH}/aln_${STEP}.done"
    fi
    if [ "$STEP" -ge 1 ]; then
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/aln_${PREV}" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/aln_tmp_${STEP}" ${VERBOSITY}
    fi

    if [ "$STEP" -lt $((NUM_IT - 1)) ]; then
        # Its header links come after its data: done only with both.
        if notExists "${TMP_PATH}/profile_${STEP}.dbtype" "${TMP_PATH}/profile_${STEP}_h.dbtype"; then
            PAR="$(valueOf "PROFILE_PAR_${STEP}")"
            # shellcheck disable=SC2086
            $RUNNER "$QUELMO" result2profile "${QUERYDB}" "$2" "${TMP_PATH}/aln_${STEP}" \
                "${TMP_PATH}/profile_${STEP}" ${PAR} || fail "Create profile died"
        fi
    fi
    QUERYDB="${TMP_PATH}/profile_${STEP}"
    STEP=$((STEP + 1))
done

if [ -n "${REMOVE_TMP}" ]; then
    STEP=0
    while [ "$STEP" -lt "$NUM_IT" ]; do
        rm -f "${TMP_PATH}/pref_tmp_${STEP}.done" "${TMP_PATH}/pref_${STEP}.done" \
            "${TMP_PATH}/aln_tmp_${STEP}.done" "${TMP_PATH}/aln_${STEP}.done"
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/pref_${STEP}" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/aln_${STEP}" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/profile_${STEP}" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/profile_${STEP}_h" ${VERBOSITY}
        STEP=$((STEP + 1))
    done
    rm -f "${TMP_PATH}/blastpgp.sh"
fi
