#!/bin/sh -e
# Translated search: nucleotide queries and/or targets become amino-acid
# reading frames, the inner search script ($SEARCH) searches those, and the
# alignments are mapped back onto the nucleotide sequences.
# $1 query, $2 target, $3 result, $4 run directory.
set -f
checkArgs "<sequenceDB> <sequenceDB> <outDB> <tmp>" "in in out tmp" "$@"

TMP_PATH="$4"
QUERY="$1"
if [ -n "${QUERY_NUCL}" ]; then
    readingFrames "$1" "${TMP_PATH}/q_orfs_aa" "extract orfs step died"
    QUERY="${TMP_PATH}/q_orfs_aa"
    # Queries without an ORF or frame leave nothing to search (the
    # prefilter would fail on the empty database without saying why): say
    # which. A frame needs one whole codon.
    if [ ! -s "${QUERY}.index" ]; then
        if [ -n "${ORF_SKIP}" ]; then
            fail "No query holds a whole codon (3 nucleotides): nothing to search"
        fi
        MIN_LENGTH="$(printf '%s\n' "${ORF_PAR}" | awk '{ for (i = 1; i < NF; i++) if ($i == "--min-length") print $(i + 1) }')"
        fail "No query holds an ORF of --min-length ${MIN_LENGTH} codons or more: nothing to search. Lower --min-length"
    fi
fi

TARGET="$2"
if [ -n "${TARGET_NUCL}" ] && [ -n "${NO_TARGET_INDEX}" ]; then
    readingFrames "$2" "${TMP_PATH}/t_orfs_aa" "extract target orfs step died"
    TARGET="${TMP_PATH}/t_orfs_aa"
fi

searchAndMapBack "$1" "${QUERY}" "$2" "${TARGET}" "$3"

if [ -n "${REMOVE_TMP}" ]; then
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/q_orfs_aa" ${VERBOSITY}
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/t_orfs_aa" ${VERBOSITY}
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/aln" ${VERBOSITY}
    rm -f "${TMP_PATH}/translated_search.sh"
fi
