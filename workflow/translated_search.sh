#!/bin/sh -e
# Translated search: nucleotide queries and/or targets become amino-acid
# reading frames, the inner search script ($SEARCH) searches those, and the
# alignments are mapped back onto the nucleotide sequences.
# $1 query, $2 target, $3 result, $4 run directory.
set -f
checkArgs "<sequenceDB> <sequenceDB> <outDB> <tmp>" "in in out tmp" "$@"

TMP_PATH="$4"
QUERY="$1"
QUERY_ORF="$1"
if [ -n "${QUERY_NUCL}" ]; then
    if notExists "${TMP_PATH}/q_orfs_aa.dbtype"; then
        if [ -n "${ORF_SKIP}" ]; then
            # shellcheck disable=SC2086
            "$QUELMO" extractframes "$1" "${TMP_PATH}/q_orfs_aa" ${EXTRACT_FRAMES_PAR} || fail "extractframes died"
        else
            # shellcheck disable=SC2086
            "$QUELMO" extractorfs "$1" "${TMP_PATH}/q_orfs_aa" ${ORF_PAR} || fail "extract orfs step died"
        fi
    fi
    QUERY="${TMP_PATH}/q_orfs_aa"
    QUERY_ORF="${TMP_PATH}/q_orfs_aa"
fi

TARGET="$2"
TARGET_ORF="$2"
if [ -n "${TARGET_NUCL}" ] && [ -n "${NO_TARGET_INDEX}" ]; then
    if notExists "${TMP_PATH}/t_orfs_aa.dbtype"; then
        if [ -n "${ORF_SKIP}" ]; then
            # shellcheck disable=SC2086
            "$QUELMO" extractframes "$2" "${TMP_PATH}/t_orfs_aa" ${EXTRACT_FRAMES_PAR} || fail "extractframes died"
        else
            # shellcheck disable=SC2086
            "$QUELMO" extractorfs "$2" "${TMP_PATH}/t_orfs_aa" ${ORF_PAR} || fail "extract target orfs step died"
        fi
    fi
    TARGET="${TMP_PATH}/t_orfs_aa"
    TARGET_ORF="${TMP_PATH}/t_orfs_aa"
fi

mkdir -p "${TMP_PATH}/search"
if notExists "${TMP_PATH}/aln.dbtype"; then
    "$SEARCH" "${QUERY}" "${TARGET}" "${TMP_PATH}/aln" "${TMP_PATH}/search" || fail "Search step died"
fi

if notExists "$3.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" offsetalignment "$1" "${QUERY_ORF}" "$2" "${TARGET_ORF}" "${TMP_PATH}/aln" "$3" ${OFFSETALIGNMENT_PAR} \
        || fail "Offset step died"
fi

if [ -n "${REMOVE_TMP}" ]; then
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/q_orfs_aa" ${VERBOSITY}
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/t_orfs_aa" ${VERBOSITY}
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/aln" ${VERBOSITY}
    rm -f "${TMP_PATH}/translated_search.sh"
fi
