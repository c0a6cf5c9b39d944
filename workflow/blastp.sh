#!/bin/sh -e
# Sequence search: prefilter and alignment, or several passes of rising
# sensitivity where each pass only searches the queries still without a hit.
# $1 query, $2 target (or its index), $3 result, $4 run directory.
set -f
checkArgs "<queryDB> <targetDB> <outDB> <tmp>" "in in out tmp" "$@"

INPUT="$1"
TARGET="$2"
TMP_PATH="$4"
STEPS="${STEPS:-1}"
MERGED="${TMP_PATH}/aln_0"
STEP=0
while [ "$STEP" -lt "$STEPS" ]; do
    # The sensitivity of this pass, read from SENSE_<step> without eval.
    SENS="$(awk -v name="SENSE_${STEP}" 'BEGIN { print ENVIRON[name] }')"
    PREF="${TMP_PATH}/pref_${STEP}"
    if notExists "${PREF}.dbtype"; then
        case "${PREFMODE}" in
        EXHAUSTIVE)
            fake_pref "${INPUT}" "${TARGET}" "${PREF}"
            ;;
        UNGAPPED)
            # shellcheck disable=SC2086
            $RUNNER "$QUELMO" ungappedprefilter "${INPUT}" "${TARGET}" "${PREF}" ${UNGAPPEDPREFILTER_PAR} \
                || fail "Ungapped prefilter died"
            ;;
        UNGAPPED_AND_GAPPED)
            ;;
        *)
            # shellcheck disable=SC2086
            $RUNNER "$QUELMO" prefilter "${INPUT}" "${TARGET}" "${PREF}" ${PREFILTER_PAR} -s "${SENS}" \
                || fail "Prefilter died"
            ;;
        esac
    fi

    if [ "$STEPS" -eq 1 ]; then
        if notExists "$3.dbtype"; then
            if [ "${PREFMODE}" = "UNGAPPED_AND_GAPPED" ]; then
                # shellcheck disable=SC2086
                $RUNNER "$QUELMO" ungappedprefilter "${INPUT}" "${TARGET}" "$3" ${UNGAPPEDPREFILTER_PAR} \
                    || fail "Alignment died"
            else
                # shellcheck disable=SC2086
                $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${INPUT}" "${TARGET}" "${PREF}" "$3" ${ALIGNMENT_PAR} \
                    || fail "Alignment died"
            fi
        fi
        break
    fi

    ALN="${TMP_PATH}/aln_${STEP}"
    if notExists "${ALN}.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${INPUT}" "${TARGET}" "${PREF}" "${ALN}" ${ALIGNMENT_PAR} \
            || fail "Alignment died"
    fi

    # Each step's merge is a database of its own, kept until the end: a
    # rerun after a kill finds the earlier merges as they were.
    if [ "$STEP" -gt 0 ]; then
        if [ "$STEP" -lt $((STEPS - 1)) ]; then
            if notExists "${TMP_PATH}/aln_merge_${STEP}.dbtype"; then
                # shellcheck disable=SC2086
                "$QUELMO" mergedbs "$1" "${TMP_PATH}/aln_merge_${STEP}" "${MERGED}" "${ALN}" ${VERB_COMP_PAR} \
                    || fail "Mergedbs died"
            fi
            MERGED="${TMP_PATH}/aln_merge_${STEP}"
        else
            # shellcheck disable=SC2086
            "$QUELMO" mergedbs "$1" "$3" "${MERGED}" "${ALN}" ${VERB_COMP_PAR} \
                || fail "Mergedbs died"
            break
        fi
    fi

    if [ "$STEP" -lt $((STEPS - 1)) ]; then
        ORDER="${TMP_PATH}/order_${STEP}"
        awk '$3 < 2 { print $1 }' "${ALN}.index" > "${ORDER}" || fail "Awk step ${STEP} died"
        if [ ! -s "${ORDER}" ]; then
            # shellcheck disable=SC2086
            "$QUELMO" mvdb "${MERGED}" "$3" ${VERBOSITY}
            break
        fi
        if notExists "${TMP_PATH}/input_${STEP}.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" createsubdb "${ORDER}" "${INPUT}" "${TMP_PATH}/input_${STEP}" ${VERBOSITY} --subdb-mode 1 \
                || fail "Order step ${STEP} died"
        fi
    fi
    INPUT="${TMP_PATH}/input_${STEP}"
    STEP=$((STEP + 1))
done

if [ -n "${REMOVE_TMP}" ]; then
    STEP=0
    while [ "$STEP" -lt "$STEPS" ]; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/pref_${STEP}" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/aln_${STEP}" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/input_${STEP}" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/aln_merge_${STEP}" ${VERBOSITY}
        rm -f "${TMP_PATH}/order_${STEP}"
        STEP=$((STEP + 1))
    done
    rm -f "${TMP_PATH}/blastp.sh"
fi
