#!/bin/sh -e
# Reciprocal best hits from files to a hit table: createdb, rbh, convertalis.
# $1 is the query file; the rest comes in variables.
set -f
sequenceDatabase "$1" query "${CREATEDB_QUERY_PAR}"
QUERY="${DB}"

targetDatabase

if notExists "${TMP_PATH}/result.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" rbh "${QUERY}" "${TARGET}" "${TMP_PATH}/result" "${TMP_PATH}/rbh_tmp" ${SEARCH_PAR} \
        || fail "Search died"
fi

# shellcheck disable=SC2086
"$QUELMO" convertalis "${QUERY}" "${TARGET}" "${TMP_PATH}/result" "${RESULTS}" ${CONVERT_PAR} \
    || fail "Convert Alignments died"

if [ -n "${REMOVE_TMP}" ]; then
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/result" ${VERBOSITY}
    if [ -z "${LEAVE_INPUT}" ]; then
        for DB in target target_pad query_pad; do
            if [ -f "${TMP_PATH}/${DB}" ]; then
                # shellcheck disable=SC2086
                "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
                # shellcheck disable=SC2086
                "$QUELMO" rmdb "${TMP_PATH}/${DB}_h" ${VERBOSITY}
            fi
        done
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/query" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/query_h" ${VERBOSITY}
    fi
    removeTree "${TMP_PATH}/rbh_tmp"
    rm -f "${TMP_PATH}/easyrbh.sh"
fi
