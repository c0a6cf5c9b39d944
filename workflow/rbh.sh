#!/bin/sh -e
# Reciprocal best hits: A against B and B against A, the best hit of every A
# sequence, the best hits (with ties) of every B sequence turned around, both
# merged per A sequence; result2rbh keeps the pairs found in both directions.
# $1 A, $2 B, $3 result, $4 run directory.
set -f
checkArgs "<sequenceDB> <sequenceDB> <outDB> <tmp>" "in in out tmp" "$@"

A="$1"
B="$2"
TMP_PATH="$4"

if notExists "${TMP_PATH}/resAB.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" search "${A}" "${B}" "${TMP_PATH}/resAB" "${TMP_PATH}/tempAB" ${SEARCH_A_B_PAR} \
        || fail "search A vs. B died"
fi

if notExists "${TMP_PATH}/resBA.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" search "${B}" "${A}" "${TMP_PATH}/resBA" "${TMP_PATH}/tempBA" ${SEARCH_B_A_PAR} \
        || fail "search B vs. A died"
fi

if notExists "${TMP_PATH}/resA_best_B.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" filterdb "${TMP_PATH}/resAB" "${TMP_PATH}/resA_best_B" --extract-lines 1 ${THREADS_COMP_PAR} \
        || fail "extract A best B died"
fi

if notExists "${TMP_PATH}/resB_best_A.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" filterdb "${TMP_PATH}/resBA" "${TMP_PATH}/resB_best_A" --beats-first --filter-column 2 \
        --comparison-operator e ${THREADS_COMP_PAR} || fail "extract B best A died"
fi

if notExists "${TMP_PATH}/resB_best_A_swap.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" swapresults "${B}" "${A}" "${TMP_PATH}/resB_best_A" "${TMP_PATH}/resB_best_A_swap" \
        ${THREADS_COMP_PAR} -e 100000000 || fail "swap B best A died"
fi

if notExists "${TMP_PATH}/res_best_merged.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" mergedbs "${TMP_PATH}/resA_best_B" "${TMP_PATH}/res_best_merged" "${TMP_PATH}/resA_best_B" \
        "${TMP_PATH}/resB_best_A_swap" ${VERB_COMP_PAR} || fail "merge best hits died"
fi

if notExists "${TMP_PATH}/res_best_merged_sorted.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" filterdb "${TMP_PATH}/res_best_merged" "${TMP_PATH}/res_best_merged_sorted" --sort-entries 2 \
        --filter-column 2 ${THREADS_COMP_PAR} || fail "sort by bitscore died"
fi

if notExists "$3.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" result2rbh "${TMP_PATH}/res_best_merged_sorted" "$3" ${THREADS_COMP_PAR} || fail "result2rbh died"
fi

if [ -n "${REMOVE_TMP}" ]; then
    removeTree "${TMP_PATH}/tempAB" "${TMP_PATH}/tempBA"
    for DB in resAB resBA resA_best_B resB_best_A resB_best_A_swap res_best_merged res_best_merged_sorted; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
    done
    rm -f "${TMP_PATH}/rbh.sh"
fi
