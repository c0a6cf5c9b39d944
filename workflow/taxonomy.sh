#!/bin/sh -e
# Taxonomy of query sequences: one search, optionally only the best-scoring
# hits, then their lowest common ancestor.
# $1 query, $2 target with taxonomy, $3 result, $4 run directory.
set -f
requireQuelmo
checkArgs "<queryDB> <targetDB> <outDB> <tmp>" "in in - tmp" "$@"
# With --tax-output-mode 2 the output is both databases: a run stopped
# between them is not done.
if [ "${TAX_OUTPUT}" = "2" ]; then
    refuseDb "$3" "$3_aln"
else
    refuseDb "$3"
fi

INPUT="$1"
TARGET="$2"
RESULTS="$3"
TMP_PATH="$4"

if notExists "${TMP_PATH}/first.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" search "${INPUT}" "${TARGET}" "${TMP_PATH}/first" "${TMP_PATH}/tmp_hsp1" ${SEARCH_PAR} \
        || fail "First search died"
fi
LCA_SOURCE="${TMP_PATH}/first"

if [ -n "${TOPHIT_MODE}" ]; then
    if notExists "${TMP_PATH}/top1.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" filterdb "${TMP_PATH}/first" "${TMP_PATH}/top1" --beats-first --filter-column 4 --comparison-operator le ${THREADS_COMP_PAR} \
            || fail "First filterdb died"
    fi
    LCA_SOURCE="${TMP_PATH}/top1"
fi

# writeAlignments OUT: the alignment output, each hit's own query-target
# alignment when PAIR_ALIGN_PAR is set, a search with backtraces of its own
# when ALN_SEARCH_PAR is set (translated pairs), else the hits as the search
# left them.
writeAlignments() {
    if [ -n "${ALN_SEARCH_PAR}" ]; then
        if notExists "${TMP_PATH}/first_aln.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" search "${INPUT}" "${TARGET}" "${TMP_PATH}/first_aln" "${TMP_PATH}/tmp_hsp_aln" ${ALN_SEARCH_PAR} \
                || fail "Alignment search died"
        fi
        # shellcheck disable=SC2086
        "$QUELMO" mvdb "${TMP_PATH}/first_aln" "$1" ${VERBOSITY} \
            || fail "mvdb died"
    elif [ -n "${PAIR_ALIGN_PAR}" ]; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" align "${INPUT}" "${TARGET}" "${LCA_SOURCE}" "$1" ${PAIR_ALIGN_PAR} \
            || fail "Alignment of the hits died"
    else
        # shellcheck disable=SC2086
        "$QUELMO" mvdb "${LCA_SOURCE}" "$1" ${VERBOSITY} \
            || fail "mvdb died"
    fi
}

if [ "${TAX_OUTPUT}" = "0" ]; then
    # shellcheck disable=SC2086
    "$QUELMO" lca "${TARGET}" "${LCA_SOURCE}" "${RESULTS}" ${LCA_PAR} \
        || fail "Lca died"
elif [ "${TAX_OUTPUT}" = "2" ]; then
    # shellcheck disable=SC2086
    "$QUELMO" lca "${TARGET}" "${LCA_SOURCE}" "${RESULTS}" ${LCA_PAR} \
        || fail "Lca died"
    writeAlignments "${RESULTS}_aln"
else
    writeAlignments "${RESULTS}"
fi

if [ -n "${REMOVE_TMP}" ]; then
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/first" ${VERBOSITY}
    if [ -n "${TOPHIT_MODE}" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/top1" ${VERBOSITY}
    fi
    removeTree "${TMP_PATH}/tmp_hsp1" "${TMP_PATH}/tmp_hsp_aln"
    rm -f -- "${TMP_PATH}/taxonomy.sh"
fi
