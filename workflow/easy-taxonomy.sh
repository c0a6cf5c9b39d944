#!/bin/sh -e
# easy-taxonomy: query files ($@) against $TARGET; outputs named by $RESULTS.
set -f
# Found before the search, not when the table is written after it.
for OUT in lca.tsv report tophit_report tophit_aln; do
    checkFlatOutput "${RESULTS}_${OUT}"
done
if notExists "${TMP_PATH}/query.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" createdb "$@" "${TMP_PATH}/query" ${CREATEDB_QUERY_PAR} \
        || fail "query createdb died"
fi

# The step writes both the taxa and the alignments.
if notExists "${TMP_PATH}/result.dbtype" "${TMP_PATH}/result_aln.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" taxonomy "${TMP_PATH}/query" "${TARGET}" "${TMP_PATH}/result" "${TMP_PATH}/taxonomy_tmp" ${TAXONOMY_PAR} \
        || fail "Search died"
fi

# The four outputs are written by every run (one left by a run over other
# queries or another taxonomy must not pass for this run's), in the run
# directory, and put in place together at the end: a failed or killed run
# leaves no mix of older and newer ones.
# shellcheck disable=SC2086
"$QUELMO" createtsv "${TMP_PATH}/query" "${TMP_PATH}/result" "${TMP_PATH}/lca.tsv" ${CREATETSV_PAR} \
    || fail "createtsv died"

# shellcheck disable=SC2086
"$QUELMO" taxonomyreport "${TARGET}" "${TMP_PATH}/result" "${TMP_PATH}/report" ${TAXONOMYREPORT_PAR} \
    || fail "taxonomyreport died"

if notExists "${TMP_PATH}/result_aln_swapped.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" swapresults "${TMP_PATH}/query" "${TARGET}" "${TMP_PATH}/result_aln" "${TMP_PATH}/result_aln_swapped" ${SWAPRESULT_PAR} \
        || fail "filterdb died"
fi

if notExists "${TMP_PATH}/result_aln_swapped_sum.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" summarizealis "${TMP_PATH}/result_aln_swapped" "${TMP_PATH}/result_aln_swapped_sum" ${THREADS_COMP_PAR} \
        || fail "filterdb died"
fi

if notExists "${TMP_PATH}/result_aln_swapped_sum_tax.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" addtaxonomy "${TARGET}" "${TMP_PATH}/result_aln_swapped_sum" "${TMP_PATH}/result_aln_swapped_sum_tax" ${ADDTAXONOMY_PAR} \
        || fail "filterdb died"
fi

# shellcheck disable=SC2086
"$QUELMO" createtsv "${TARGET}" "${TMP_PATH}/result_aln_swapped_sum_tax" "${TMP_PATH}/tophit_report" ${CREATETSV_PAR} \
    || fail "filterdb died"

# shellcheck disable=SC2086
"$QUELMO" convertalis "${TMP_PATH}/query" "${TARGET}" "${TMP_PATH}/result_aln" "${TMP_PATH}/tophit_aln" ${CONVERT_PAR} \
    || fail "convertalis died"

placeOutputs "${RESULTS}" lca.tsv report tophit_report tophit_aln

if [ -n "${REMOVE_TMP}" ]; then
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/result" ${VERBOSITY}
    if [ -z "${LEAVE_INPUT}" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/query" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/query_h" ${VERBOSITY}
    fi
    for db in result_aln result_aln_swapped result_aln_swapped_sum result_aln_swapped_sum_tax; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/${db}" ${VERBOSITY}
    done
    removeTree "${TMP_PATH}/taxonomy_tmp"
    rm -f -- "${TMP_PATH}/easy-taxonomy.sh"
fi
