#!/bin/sh -e
# Nucleotide search: long sequences are cut into pieces (and the strands to
# search extracted), the inner search script ($SEARCH) searches the pieces and
# the alignments are mapped back onto the whole sequences.
# $1 query, $2 target, $3 result, $4 run directory.
set -f
fail() {
    echo "Error: $1"
    exit 1
}

notExists() {
    [ ! -f "$1" ]
}

[ -z "$QUELMO" ] && echo "Please set the environment variable \$QUELMO to your QUELMO binary." && exit 1
[ "$#" -ne 4 ] && echo "Please provide <queryDB> <targetDB> <outDB> <tmp>" && exit 1
[ ! -f "$1.dbtype" ] && echo "$1.dbtype not found!" && exit 1
[ ! -f "$2.dbtype" ] && echo "$2.dbtype not found!" && exit 1
[ -f "$3.dbtype" ] && echo "$3.dbtype exists already!" && exit 1
[ ! -d "$4" ] && echo "tmp directory $4 not found!" && mkdir -p "$4"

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

mkdir -p "${TMP_PATH}/search"
if notExists "${TMP_PATH}/aln.dbtype"; then
    "$SEARCH" "${QUERY}" "${TARGET}" "${TMP_PATH}/aln" "${TMP_PATH}/search" || fail "Search step died"
fi

if notExists "$3.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" offsetalignment "$1" "${QUERY}" "$2" "${TARGET}" "${TMP_PATH}/aln" "$3" ${OFFSETALIGNMENT_PAR} \
        || fail "Offset step died"
fi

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
