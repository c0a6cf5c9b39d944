#!/bin/sh -e
# Search against a linear-search index: exact k-mer matches (keyed by target),
# an ungapped rescoring that accepts end-to-end pairs, a gapped alignment of
# the rest, and both turned around to be keyed by query.
# $1 query, $2 target index, $3 result, $4 run directory.
set -f
requireQuelmo
checkArgs "<queryDB> <targetDB> <outDB> <tmp>" "in in out tmp" "$@"

QUERY="$1"
TARGET="$2"
TMP_PATH="$4"

if notExists "${TMP_PATH}/pref.dbtype"; then
    # shellcheck disable=SC2086
    $RUNNER "$QUELMO" kmersearch "${QUERY}" "${TARGET}" "${TMP_PATH}/pref" ${KMERSEARCH_PAR} || fail "kmermatcher died"
fi

CANDIDATES="${TMP_PATH}/pref"
if [ -n "${FILTER}" ]; then
    if notExists "${TMP_PATH}/reverse_ungapaln.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" rescorediagonal "${TARGET}" "${QUERY}" "${TMP_PATH}/pref" "${TMP_PATH}/reverse_ungapaln" \
            ${RESCORE_FILTER_PAR} || fail "Rescorediagonal step died"
    fi
    if notExists "${TMP_PATH}/pref_filter.dbtype"; then
        if [ -n "${NUCL}" ]; then
            # A nucleotide query keeps its other strand and its other
            # targets: only the accepted strand of the accepted pair leaves.
            # shellcheck disable=SC2086
            "$QUELMO" subtractdbs "${TMP_PATH}/pref" "${TMP_PATH}/reverse_ungapaln" "${TMP_PATH}/pref_filter" \
                ${SUBTRACT_PAR} || fail "Filterdb step died"
        else
            # shellcheck disable=SC2086
            "$QUELMO" filterdb "${TMP_PATH}/pref" "${TMP_PATH}/pref_filter" \
                --filter-file "${TMP_PATH}/reverse_ungapaln" --positive-filter 0 ${VERBOSITY} || fail "Filterdb step died"
        fi
    fi
    CANDIDATES="${TMP_PATH}/pref_filter"
fi

if notExists "${TMP_PATH}/reverse_aln.dbtype"; then
    # shellcheck disable=SC2086
    $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${TARGET}" "${QUERY}" "${CANDIDATES}" "${TMP_PATH}/reverse_aln" \
        ${ALIGNMENT_PAR} || fail "Alignment step died"
fi

if notExists "${TMP_PATH}/aln.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" swapresults "${TARGET}" "${QUERY}" "${TMP_PATH}/reverse_aln" "${TMP_PATH}/aln" ${SWAPRESULT_PAR} \
        || fail "Alignment step died"
fi

# The pairs the ungapped step accepted were taken out of the gapped step: they
# join the result in every mode, next to the gapped alignments of the query.
MERGED="${TMP_PATH}/aln"
if [ -n "${FILTER}" ]; then
    if notExists "${TMP_PATH}/ungap_aln.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" swapresults "${TARGET}" "${QUERY}" "${TMP_PATH}/reverse_ungapaln" "${TMP_PATH}/ungap_aln" \
            ${VERBOSITY} || fail "Mergedbs died"
    fi
    if notExists "${TMP_PATH}/aln_merged.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" mergedbs "${QUERY}" "${TMP_PATH}/aln_merged" "${TMP_PATH}/ungap_aln" "${TMP_PATH}/aln" ${VERBOSITY} \
            || fail "Mergedbs died"
    fi
    MERGED="${TMP_PATH}/aln_merged"
fi

if notExists "$3.dbtype"; then
    if [ -n "${NUCL}" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" offsetalignment "${QUERY}" "${QUERY}" "${TARGET}" "${TARGET}" "${MERGED}" "$3" ${OFFSETALIGNMENT_PAR} \
            || fail "Offset step died"
    else
        # shellcheck disable=SC2086
        "$QUELMO" mvdb "${MERGED}" "$3" ${VERBOSITY} || fail "Alignment step died"
    fi
fi

if [ -n "${REMOVE_TMP}" ]; then
    for DB in pref reverse_aln reverse_ungapaln pref_filter aln ungap_aln aln_merged; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
    done
    rm -f "${TMP_PATH}/linsearch.sh"
fi
