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

# The allowance of the first run holds for its reruns. Its file comes last,
# written whole under another name: one that exists comes with the links.
if notExists "${PROFILEDB}.meta"; then
    ln -sf "${TARGET}" "${PROFILEDB}"
    ln -sf "${TARGET}.dbtype" "${PROFILEDB}.dbtype"
    cp -f "${TARGET}.index" "${PROFILEDB}.index"
    echo "${AVAIL_DISK}" > "${PROFILEDB}.meta.part"
    mv -f "${PROFILEDB}.meta.part" "${PROFILEDB}.meta"
else
    AVAIL_DISK="$(cat "${PROFILEDB}.meta")"
fi

# The marks of a slice (pref.done, aln.done, merge.done) hold its first index
# line and its size: a mark that an earlier slice left is not this one's, and
# a rerun cuts the slice that the stopped run marked, whatever space is free.
mark() {
    echo "${FIRST} ${SLICE}" > "${TMP_PATH}/$1.part"
    mv -f "${TMP_PATH}/$1.part" "${TMP_PATH}/$1"
}
marked() {
    [ -f "${TMP_PATH}/$1" ] && [ "$(cat "${TMP_PATH}/$1")" = "${FIRST} ${SLICE}" ]
}

TOTAL="$(wc -l < "${TARGET}.index" | tr -d ' ')"
HITS_PER_PROFILE="$(wc -l < "${INPUT}.index" | tr -d ' ')"
FIRST=1
HITS=0
STEP=0
# Continue after the last finished slice: its checkpoint holds the next first
# index line and the hits so far. The sorted result holds every slice.
while [ -f "${TMP_PATH}/aln_$((STEP + 1)).checkpoint" ]; do
    STEP=$((STEP + 1))
done
if [ -f "${TMP_PATH}/aln_${STEP}.checkpoint" ]; then
    FIRST="$(awk '{ print $1 }' "${TMP_PATH}/aln_${STEP}.checkpoint")"
    HITS="$(awk '{ print $2 }' "${TMP_PATH}/aln_${STEP}.checkpoint")"
fi
if ! notExists "${TMP_PATH}/aln_sorted.dbtype"; then
    FIRST=$((TOTAL + 1))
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
    for MARK in merge.done aln.done pref.done; do
        if [ -f "${TMP_PATH}/${MARK}" ] && [ "$(awk '{ print $1 }' "${TMP_PATH}/${MARK}")" = "${FIRST}" ]; then
            SLICE="$(awk '{ print $2 }' "${TMP_PATH}/${MARK}")"
            break
        fi
    done
    awk -v first="${FIRST}" -v last=$((FIRST + SLICE - 1)) 'NR >= first && NR <= last' "${TARGET}.index" \
        > "${PROFILEDB}.index"

    if ! marked merge.done; then
        if ! marked aln.done; then
            if ! marked pref.done; then
                # shellcheck disable=SC2086
                $RUNNER "$QUELMO" prefilter "${PROFILEDB}" "${INPUT}" "${TMP_PATH}/pref" ${PREFILTER_PAR} \
                    || fail "prefilter died"
                mark pref.done
            fi
            # shellcheck disable=SC2086
            "$QUELMO" result2stats "${PROFILEDB}" "${INPUT}" "${TMP_PATH}/pref" "${TMP_PATH}/pref_count.tsv" \
                --stat linecount --tsv ${THREADS_COMP_PAR} || fail "result2stats died"
            awk '{ sum += $1 } END { print sum + 0 }' "${TMP_PATH}/pref_count.tsv" > "${TMP_PATH}/aln.hits.part"
            rm -f "${TMP_PATH}/pref_count.tsv"
            mv -f "${TMP_PATH}/aln.hits.part" "${TMP_PATH}/aln.hits"
            # shellcheck disable=SC2086
            $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${PROFILEDB}" "${INPUT}" "${TMP_PATH}/pref" "${TMP_PATH}/aln" \
                ${ALIGNMENT_IT_PAR} || fail "align died"
            if [ "${FILTER_RESULT}" = 1 ]; then
                # shellcheck disable=SC2086
                $RUNNER "$QUELMO" filterresult "${PROFILEDB}" "${INPUT}" "${TMP_PATH}/aln" "${TMP_PATH}/aln_filt" \
                    ${FILTER_PAR} || fail "align died"
                # shellcheck disable=SC2086
                "$QUELMO" rmdb "${TMP_PATH}/aln" ${VERBOSITY} || fail "rmdb aln died"
                # shellcheck disable=SC2086
                "$QUELMO" mvdb "${TMP_PATH}/aln_filt" "${TMP_PATH}/aln" ${VERBOSITY} || fail "mv aln_filt aln died"
            fi
            mark aln.done
        fi
        # The mark goes before what it vouches for.
        rm -f "${TMP_PATH}/pref.done"
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/pref" ${VERBOSITY}
        if [ "${FIRST}" -gt 1 ]; then
            # shellcheck disable=SC2086
            "$QUELMO" mergedbs "${TARGET}" "${TMP_PATH}/aln_merged_new" "${TMP_PATH}/aln_merged" "${TMP_PATH}/aln" \
                ${VERBOSITY} || fail "mergedbs died"
        fi
        mark merge.done
    fi
    # The slices so far take the place of aln_merged: mvdb finishes a move
    # that was stopped and moves nothing once it is done, and aln_merged is
    # never removed before its successor is whole.
    if [ "${FIRST}" -gt 1 ]; then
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
    HITS=$((HITS + $(cat "${TMP_PATH}/aln.hits")))
    STEP=$((STEP + 1))
    # Written whole: the slice is done, and its marks are no longer its.
    printf '%s\t%s\n' "${FIRST}" "${HITS}" > "${TMP_PATH}/aln_${STEP}.checkpoint.part"
    mv -f "${TMP_PATH}/aln_${STEP}.checkpoint.part" "${TMP_PATH}/aln_${STEP}.checkpoint"
    rm -f "${TMP_PATH}/merge.done" "${TMP_PATH}/aln.done" "${TMP_PATH}/aln.hits"
done
# Marks that a kill after the last checkpoint left.
rm -f "${TMP_PATH}/pref.done" "${TMP_PATH}/aln.done" "${TMP_PATH}/merge.done" "${TMP_PATH}/aln.hits"

if notExists "${TMP_PATH}/aln_sorted.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" align "${TARGET}" "${INPUT}" "${TMP_PATH}/aln_merged" "${TMP_PATH}/aln_sorted" ${ALIGNMENT_PAR} \
        || fail "sortresult died"
fi
# shellcheck disable=SC2086
"$QUELMO" swapresults "${TARGET}" "${INPUT}" "${TMP_PATH}/aln_sorted" "$3" ${SWAPRES_PAR} || fail "swapresults died"

if [ -n "${REMOVE_TMP}" ]; then
    # The sorted result last: while it is there, a rerun needs nothing else.
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/aln_merged" ${VERBOSITY}
    rm -f "${PROFILEDB}.dbtype" "${PROFILEDB}" "${PROFILEDB}.index" "${PROFILEDB}.meta"
    STEP=0
    while [ -f "${TMP_PATH}/aln_$((STEP + 1)).checkpoint" ] || [ "$STEP" -eq 0 ]; do
        STEP=$((STEP + 1))
        rm -f "${TMP_PATH}/aln_${STEP}.checkpoint"
    done
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/aln_sorted" ${VERBOSITY}
    rm -f "${TMP_PATH}/searchslicedtargetprofile.sh"
fi
