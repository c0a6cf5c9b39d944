#!/bin/sh -e
# Exhaustive search: the target (usually profiles) is cut into slices whose
# size follows the free disk space; every slice is searched against all
# queries, the slices are merged, and the result is turned around to be keyed
# by the queries. A rerun continues after the last finished slice.
# $1 query, $2 target, $3 result, $4 run directory.
set -f
for TOOL in awk wc; do
    hasCommand "$TOOL" || { echo "Please make sure that $TOOL is in \$PATH."; exit 1; }
done

checkArgs "<queryDB> <targetDB> <resultDB> <tmpDir>" "in in out -" "$@"
[ ! -d "$4" ] && echo "TMP directory $4 not found!" && mkdir -p "$4"

INPUT="$1"
TARGET="$(abspath "$2")"
TMP_PATH="$4"
PROFILEDB="${TMP_PATH}/profileDB"

if notExists "${PROFILEDB}.dbtype"; then
    ln -sf "${TARGET}" "${PROFILEDB}"
    ln -sf "${TARGET}.dbtype" "${PROFILEDB}.dbtype"
    cp -f "${TARGET}.index" "${PROFILEDB}.index"
    echo "${AVAIL_DISK}" > "${PROFILEDB}.meta"
else
    AVAIL_DISK="$(cat "${PROFILEDB}.meta")"
fi

TOTAL="$(wc -l < "${TARGET}.index" | tr -d ' ')"
HITS_PER_PROFILE="$(wc -l < "${INPUT}.index" | tr -d ' ')"
FIRST=1
HITS=0
STEP=0
# Continue after the last finished slice: its checkpoint holds the next first
# index line and the hits so far.
while [ -f "${TMP_PATH}/aln_$((STEP + 1)).checkpoint" ]; do
    STEP=$((STEP + 1))
done
if [ -f "${TMP_PATH}/aln_${STEP}.checkpoint" ]; then
    FIRST="$(awk '{ print $1 }' "${TMP_PATH}/aln_${STEP}.checkpoint")"
    HITS="$(awk '{ print $2 }' "${TMP_PATH}/aln_${STEP}.checkpoint")"
fi

while [ "${FIRST}" -le "${TOTAL}" ]; do
    if [ "${HITS}" -gt 0 ]; then
        HITS_PER_PROFILE=$((HITS / (FIRST - 1)))
        [ "${HITS_PER_PROFILE}" -ge 1 ] || HITS_PER_PROFILE=1
    fi
    if [ "${AVAIL_DISK}" -eq 0 ]; then
        FREE="$("$QUELMO" diskspaceavail "${TMP_PATH}/")" || fail "diskspaceavail died"
        SLICE=$((FREE / 2 / HITS_PER_PROFILE / 25))
    else
        SLICE=$((AVAIL_DISK / HITS_PER_PROFILE / 25))
    fi
    [ "${SLICE}" -ge 1 ] || SLICE=1
    awk -v first="${FIRST}" -v last=$((FIRST + SLICE - 1)) 'NR >= first && NR <= last' "${TARGET}.index" \
        > "${PROFILEDB}.index"

    if notExists "${TMP_PATH}/pref.done"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" prefilter "${PROFILEDB}" "${INPUT}" "${TMP_PATH}/pref" ${PREFILTER_PAR} \
            || fail "prefilter died"
        touch "${TMP_PATH}/pref.done"
    fi
    if notExists "${TMP_PATH}/aln.done"; then
        # shellcheck disable=SC2086
        "$QUELMO" result2stats "${PROFILEDB}" "${INPUT}" "${TMP_PATH}/pref" "${TMP_PATH}/pref_count.tsv" \
            --stat linecount --tsv ${THREADS_COMP_PAR} || fail "result2stats died"
        SLICE_HITS="$(awk '{ sum += $1 } END { print sum + 0 }' "${TMP_PATH}/pref_count.tsv")"
        rm -f "${TMP_PATH}/pref_count.tsv"
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${PROFILEDB}" "${INPUT}" "${TMP_PATH}/pref" "${TMP_PATH}/aln" \
            ${ALIGNMENT_IT_PAR} || fail "align died"
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/pref" ${VERBOSITY}
        if [ "${FILTER_RESULT}" = 1 ]; then
            # shellcheck disable=SC2086
            $RUNNER "$QUELMO" filterresult "${PROFILEDB}" "${INPUT}" "${TMP_PATH}/aln" "${TMP_PATH}/aln_filt" \
                ${FILTER_PAR} || fail "align died"
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/aln" ${VERBOSITY} || fail "rmdb aln died"
            # shellcheck disable=SC2086
            "$QUELMO" mvdb "${TMP_PATH}/aln_filt" "${TMP_PATH}/aln" ${VERBOSITY} || fail "mv aln_filt aln died"
        fi
        echo "${SLICE_HITS}" > "${TMP_PATH}/aln.hits"
        touch "${TMP_PATH}/aln.done"
    fi
    SLICE_HITS="$(cat "${TMP_PATH}/aln.hits")"
    if [ -f "${TMP_PATH}/aln_merged.dbtype" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" mergedbs "${TARGET}" "${TMP_PATH}/aln_merged_new" "${TMP_PATH}/aln_merged" "${TMP_PATH}/aln" \
            ${VERBOSITY} || fail "mergedbs died"
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/aln_merged" ${VERBOSITY} || fail "rmdb aln_merged died"
        # shellcheck disable=SC2086
        "$QUELMO" mvdb "${TMP_PATH}/aln_merged_new" "${TMP_PATH}/aln_merged" ${VERBOSITY} \
            || fail "mv aln_merged_new aln_merged died"
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/aln" ${VERBOSITY} || fail "rmdb aln died"
    else
        # shellcheck disable=SC2086
        "$QUELMO" mvdb "${TMP_PATH}/aln" "${TMP_PATH}/aln_merged" ${VERBOSITY} || fail "mvdb died"
    fi
    FIRST=$((FIRST + SLICE))
    HITS=$((HITS + SLICE_HITS))
    STEP=$((STEP + 1))
    # The checkpoint is written before the markers go, so a rerun never
    # merges a finished slice twice.
    printf '%s\t%s\n' "${FIRST}" "${HITS}" > "${TMP_PATH}/aln_${STEP}.checkpoint"
    rm -f "${TMP_PATH}/pref.done" "${TMP_PATH}/aln.done" "${TMP_PATH}/aln.hits"
done

if notExists "${TMP_PATH}/aln_sorted.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" align "${TARGET}" "${INPUT}" "${TMP_PATH}/aln_merged" "${TMP_PATH}/aln_sorted" ${ALIGNMENT_PAR} \
        || fail "sortresult died"
fi
# shellcheck disable=SC2086
"$QUELMO" swapresults "${TARGET}" "${INPUT}" "${TMP_PATH}/aln_sorted" "$3" ${SWAPRES_PAR} || fail "swapresults died"

if [ -n "${REMOVE_TMP}" ]; then
    for DB in aln_merged aln_sorted; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
    done
    rm -f "${PROFILEDB}.dbtype" "${PROFILEDB}" "${PROFILEDB}.index" "${PROFILEDB}.meta"
    STEP=0
    while [ -f "${TMP_PATH}/aln_$((STEP + 1)).checkpoint" ] || [ "$STEP" -eq 0 ]; do
        STEP=$((STEP + 1))
        rm -f "${TMP_PATH}/aln_${STEP}.checkpoint"
    done
    rm -f "${TMP_PATH}/searchslicedtargetprofile.sh"
fi
