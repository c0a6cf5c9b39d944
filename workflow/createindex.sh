#!/bin/sh -e
# Precomputed index of a database: for nucleotide databases the translated
# reading frames or the sequence pieces are indexed, attached to $1.
# $1 database, $2 run directory.
set -f
checkArgs "<sequenceDB> <tmp>" "in tmp" "$@"

INPUT="$1"
TMP_PATH="$2"
if [ -n "${TRANSLATED}" ]; then
    readingFrames "${INPUT}" "${TMP_PATH}/orfs_aa" "extractorfs died"
    # shellcheck disable=SC2086
    "$QUELMO" "${INDEXER}" "${TMP_PATH}/orfs_aa" "${INPUT}" ${INDEX_PAR} || fail "indexdb died"
    if [ -n "${REMOVE_TMP}" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/orfs_aa" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/orfs_aa_h" ${VERBOSITY}
        rm -f "${TMP_PATH}/createindex.sh"
    fi
elif [ -n "${LIN_NUCL}" ] || [ -n "${NUCL}" ]; then
    if notExists "${TMP_PATH}/nucl_split_seq.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" splitsequence "${INPUT}" "${TMP_PATH}/nucl_split_seq" ${SPLIT_SEQ_PAR} || fail "splitsequence died"
    fi
    # shellcheck disable=SC2086
    "$QUELMO" "${INDEXER}" "${TMP_PATH}/nucl_split_seq" "${INPUT}" ${INDEX_PAR} || fail "indexdb died"
    if [ -n "${REMOVE_TMP}" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/nucl_split_seq" ${VERBOSITY}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/nucl_split_seq_h" ${VERBOSITY}
        rm -f "${TMP_PATH}/createindex.sh"
    fi
else
    # shellcheck disable=SC2086
    "$QUELMO" "${INDEXER}" "${INPUT}" "${INPUT}" ${INDEX_PAR} || fail "indexdb died"
fi
