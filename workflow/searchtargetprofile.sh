#!/bin/sh -e
# Sequences against target profiles: the prefilter runs query against target,
# the alignment with the profiles as queries, and the result is turned around
# to be keyed by the query sequences.
# $1 query, $2 target profiles, $3 result, $4 run directory.
set -f
fail() {
    echo "Error: $1"
    exit 1
}

notExists() {
    [ ! -f "$1" ]
}

[ "$#" -ne 4 ] && echo "Please provide <queryDB> <targetDB> <outDB> <tmp>" && exit 1
[ ! -f "$1.dbtype" ] && echo "$1.dbtype not found!" && exit 1
[ ! -f "$2.dbtype" ] && echo "$2.dbtype not found!" && exit 1
[ -f "$3.dbtype" ] && echo "$3.dbtype exists already!" && exit 1
[ ! -d "$4" ] && echo "tmp directory $4 not found!" && mkdir -p "$4"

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
