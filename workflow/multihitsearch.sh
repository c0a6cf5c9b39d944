#!/bin/sh -e
# Multi-hit search: the member sequences of the query sets against those of
# the target sets, per query member the best hit in each target set with a
# set-level p-value, gathered per query set.
# $1 query set database, $2 target set database, $3 result, $4 run directory.
set -f
requireQuelmo
checkArgs "<queryDB> <targetDB> <outputDB> <tmpDir>" "in in - -" "$@"

QUERY="$1"
TARGET="$2"
OUTPUT="$3"
TMP_PATH="$4"

if notExists "${TMP_PATH}/result.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" search "${QUERY}" "${TARGET}" "${TMP_PATH}/result" "${TMP_PATH}/search" ${SEARCH_PAR} \
        || fail "search failed"
fi

if notExists "${TMP_PATH}/aggregate.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" besthitperset "${QUERY}" "${TARGET}" "${TMP_PATH}/result" "${TMP_PATH}/aggregate" ${BESTHITBYSET_PAR} \
        || fail "aggregate best hit failed"
fi

# The result is written by every run (an existing one is not refused): one
# left by a search of other sets must not pass for this run's.
# shellcheck disable=SC2086
"$QUELMO" mergeresultsbyset "${QUERY}_set_to_member" "${TMP_PATH}/aggregate" "${OUTPUT}" ${THREADS_PAR} \
    || fail "mergesetresults failed"

if [ -n "${REMOVE_TMP}" ]; then
    removeTree "${TMP_PATH}/search"
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/result" ${VERBOSITY}
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/aggregate" ${VERBOSITY}
    rm -f "${TMP_PATH}/multihitsearch.sh"
fi
