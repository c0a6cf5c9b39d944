#!/bin/sh -e
# Nucleotide search: long sequences are cut into pieces (and the strands to
# search extracted), the inner search script ($SEARCH) searches the pieces and
# the alignments are mapped back onto the whole sequences.
# $1 query, $2 target, $3 result, $4 run directory.
set -f
requireQuelmo
checkArgs "<queryDB> <targetDB> <outDB> <tmp>" "in in out tmp" "$@"

TMP_PATH="$4"
QUERY="$1"
TARGET="$2"

if [ -n "${NEEDTARGETSPLIT}" ]; then
    if notExists "${TMP_PATH}/target_seqs_split.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" splitsequence "${TARGET}" "${TMP_PATH}/target_seqs_split" ${SPLITSEQUENCE_PAR} \
            || fail "Split sequence died"
    fi
    TARGET="${TMP_PATH}/target_seqs_split"
fi

if [ -n "${EXTRACTFRAMES}" ]; then
    if notExists "${TMP_PATH}/query_seqs.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" extractframes "${QUERY}" "${TMP_PATH}/query_seqs" ${EXTRACT_FRAMES_PAR} || fail "Extractframes died"
    fi
    QUERY="${TMP_PATH}/query_seqs"
fi

if [ -n "${NEEDQUERYSPLIT}" ]; then
    if notExists "${TMP_PATH}/query_seqs_split.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" splitsequence "${QUERY}" "${TMP_PATH}/query_seqs_split" ${SPLITSEQUENCE_PAR} \
            || fail "Split sequence died"
    fi
    QUERY="${TMP_PATH}/query_seqs_split"
fi

searchAndMapBack "$1" "${QUERY}" "$2" "${TARGET}" "$3"

if [ -n "${REMOVE_TMP}" ]; then
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/target_seqs_split" ${VERBOSITY}
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/query_seqs" ${VERBOSITY}
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/query_seqs_split" ${VERBOSITY}
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/aln" ${VERBOSITY}
fi
