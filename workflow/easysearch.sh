#!/bin/sh -e
# Search from files to a hit table: the query files (and a target file)
# become databases, the search workflow aligns them and convertalis writes
# the table. $@ are the query files; the rest comes in variables.
set -f
if notExists "${TMP_PATH}/query.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" createdb "$@" "${TMP_PATH}/query" ${CREATEDB_QUERY_PAR} || fail "query createdb died"
fi

targetDatabase

# An index is a database: whole only with its type file and no mark.
if [ -n "${LINSEARCH}" ] && notExists "${TARGET}.linidx.dbtype"; then
    case "${TARGET}" in
    "${TMP_PATH}"/*) ;;
    *)
        # A database of the user gets its index on a link in the run
        # directory, not beside it.
        if notExists "${TMP_PATH}/target_link.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" lndb "${TARGET}" "${TMP_PATH}/target_link" ${VERBOSITY} || fail "lndb died"
        fi
        TARGET="${TMP_PATH}/target_link"
        ;;
    esac
    if notExists "${TARGET}.linidx.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" createlinindex "${TARGET}" "${TMP_PATH}/index_tmp" ${CREATELININDEX_PAR} \
            || fail "createlinindex died"
    fi
fi

INTERMEDIATE="${TMP_PATH}/result"
if notExists "${INTERMEDIATE}.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" "${SEARCH_MODULE}" "${TMP_PATH}/query" "${TARGET}" "${INTERMEDIATE}" "${TMP_PATH}/search_tmp" \
        ${SEARCH_PAR} || fail "Search died"
fi

if [ -n "${GREEDY_BEST_HITS}" ]; then
    if notExists "${TMP_PATH}/result_best.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" summarizeresult "${TMP_PATH}/result" "${TMP_PATH}/result_best" ${SUMMARIZE_PAR} \
            || fail "Search died"
    fi
    INTERMEDIATE="${TMP_PATH}/result_best"
fi

# shellcheck disable=SC2086
"$QUELMO" convertalis "${TMP_PATH}/query" "${TARGET}${INDEXEXT}" "${INTERMEDIATE}" "${RESULTS}" ${CONVERT_PAR} \
    || fail "Convert Alignments died"

if [ -n "${REMOVE_TMP}" ]; then
    if [ -n "${GREEDY_BEST_HITS}" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/result_best" ${VERBOSITY}
    fi
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/result" ${VERBOSITY}
    if [ -z "${LEAVE_INPUT}" ]; then
        if [ -f "${TMP_PATH}/target" ]; then
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/target" ${VERBOSITY}
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/target_h" ${VERBOSITY}
        fi
        for DB in target_link target_link_h target_link.linidx; do
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
        done
        if [ -f "${TMP_PATH}/target_pad" ]; then
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/target_pad" ${VERBOSITY}
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/target_pad_h" ${VERBOSITY}
        fi
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/query" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/query_h" ${VERBOSITY}
    fi
    removeTree "${TMP_PATH}/search_tmp"
    rm -f "${TMP_PATH}/easysearch.sh"
fi
