#!/bin/sh -e
# Sequences against target profiles: the prefilter runs query against target,
# the alignment with the profiles as queries, and the result is turned around
# to be keyed by the query sequences.
# $1 query, $2 target profiles, $3 result, $4 run directory.
set -f
checkArgs "<queryDB> <targetDB> <outDB> <tmp>" "in in out tmp" "$@"

TMP_PATH="$4"
if notExists "${TMP_PATH}/pref.dbtype"; then
    # shellcheck disable=SC2086
    $RUNNER "$QUELMO" prefilter "$1" "$2" "${TMP_PATH}/pref" ${PREFILTER_PAR} || fail "Prefilter died"
fi

if notExists "${TMP_PATH}/pref_swapped.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" swapresults "$1" "$2" "${TMP_PATH}/pref" "${TMP_PATH}/pref_swapped" ${SWAP_PAR} \
        || fail "Swapresults pref died"
fi

if notExists "${TMP_PATH}/aln_swapped.dbtype"; then
    # shellcheck disable=SC2086
    $RUNNER "$QUELMO" "${ALIGN_MODULE}" "$2" "$1" "${TMP_PATH}/pref_swapped" "${TMP_PATH}/aln_swapped" \
        ${ALIGNMENT_PAR} || fail "Alignment died"
fi

if notExists "$3.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" swapresults "$2" "$1" "${TMP_PATH}/aln_swapped" "$3" ${SWAP_PAR} || fail "Swapresults aln died"
fi

if [ -n "${REMOVE_TMP}" ]; then
    for DB in pref pref_swapped aln_swapped; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
    done
    rm -f "${TMP_PATH}/searchtargetprofile.sh"
fi
