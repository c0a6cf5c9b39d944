#!/bin/sh -e
# Taxonomy of contigs: their ORFs (optionally only those a fast prefilter
# finds a hit for, plus each contig's longest ORF) are classified, and each
# contig gets the weighted majority of its ORFs' taxa; its alignment output
# holds its ORFs' best hits mapped onto it.
# $1 contigs, $2 target with taxonomy, $3 result, $4 run directory.
set -f
requireQuelmo
checkArgs "<contigsDb> <taxSeqDB> <taxPerContigDb> <tmpDir>" "in in - tmp" "$@"
# With --tax-output-mode 2 the output is both databases: a run stopped
# between them is not done.
if [ "${TAX_OUTPUT}" = "2" ]; then
    refuseDb "$3" "$3_aln"
else
    refuseDb "$3"
fi

CONTIGS="$1"
TARGET="$2"
RESULTS="$3"
TMP_PATH="$4"

if notExists "${TMP_PATH}/orfs_aa.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" extractorfs "${CONTIGS}" "${TMP_PATH}/orfs_aa" ${EXTRACT_ORFS_PAR} \
        || fail "extractorfs died"
fi
ORFS_DB="${TMP_PATH}/orfs_aa"

if [ -n "${ORF_FILTER}" ]; then
    if notExists "${TMP_PATH}/orfs_pref.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" prefilter "${ORFS_DB}" "${TARGETDB_IDX}" "${TMP_PATH}/orfs_pref" ${ORF_FILTER_PREFILTER} \
            || fail "orf filter prefilter died"
    fi
    if notExists "${TMP_PATH}/orfs_aln.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" rescorediagonal "${ORFS_DB}" "${TARGETDB_IDX}" "${TMP_PATH}/orfs_pref" "${TMP_PATH}/orfs_aln" ${ORF_FILTER_RESCOREDIAGONAL} \
            || fail "orf filter rescorediagonal died"
    fi
    if notExists "${TMP_PATH}/orfs_aln.list"; then
        # shellcheck disable=SC2086
        "$QUELMO" recoverlongestorf "${ORFS_DB}" "${TMP_PATH}/orfs_aln" "${TMP_PATH}/orfs_aln_recovered.list" ${THREADS_PAR} \
            || fail "recoverlongestorf died"
        awk '$3 > 1 { print $1 }' "${TMP_PATH}/orfs_aln.index" > "${TMP_PATH}/orfs_aln_remain.list"
        cat "${TMP_PATH}/orfs_aln_recovered.list" "${TMP_PATH}/orfs_aln_remain.list" > "${TMP_PATH}/orfs_aln.list.tmp"
        mv -f -- "${TMP_PATH}/orfs_aln.list.tmp" "${TMP_PATH}/orfs_aln.list"
    fi
    if notExists "${TMP_PATH}/orfs_filter.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" createsubdb "${TMP_PATH}/orfs_aln.list" "${ORFS_DB}" "${TMP_PATH}/orfs_filter" ${CREATESUBDB_PAR} \
            || fail "createsubdb died"
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/orfs_filter_h" ${VERBOSITY}
    fi
    if notExists "${TMP_PATH}/orfs_filter_h.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" createsubdb "${TMP_PATH}/orfs_aln.list" "${ORFS_DB}_h" "${TMP_PATH}/orfs_filter_h" ${CREATESUBDB_PAR} \
            || fail "createsubdb died"
    fi
    ORFS_DB="${TMP_PATH}/orfs_filter"
fi

if notExists "${TMP_PATH}/orfs_tax.dbtype" "${TMP_PATH}/orfs_tax_aln.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" taxonomy "${ORFS_DB}" "${TARGET}" "${TMP_PATH}/orfs_tax" "${TMP_PATH}/tmp_taxonomy" ${TAXONOMY_PAR} \
        || fail "taxonomy died"
fi

if notExists "${TMP_PATH}/orfs_h_swapped.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" swapdb "${ORFS_DB}_h" "${TMP_PATH}/orfs_h_swapped" ${SWAPDB_PAR} \
        || fail "swapdb died"
    # The per-contig ORF lists serve as a result database.
    printf '\005\000\000\000' > "${TMP_PATH}/orfs_h_swapped.dbtype"
fi

if [ "${TAX_OUTPUT}" = "0" ] || [ "${TAX_OUTPUT}" = "2" ]; then
    # shellcheck disable=SC2086
    "$QUELMO" aggregatetaxweights "${TARGET}" "${TMP_PATH}/orfs_h_swapped" "${TMP_PATH}/orfs_tax" "${TMP_PATH}/orfs_tax_aln" "${RESULTS}" ${AGGREGATETAX_PAR} \
        || fail "aggregatetaxweights died"
fi

if [ "${TAX_OUTPUT}" = "1" ] || [ "${TAX_OUTPUT}" = "2" ]; then
    if [ "${TAX_OUTPUT}" = "2" ]; then
        ALN_OUTPUT="${RESULTS}_aln"
    else
        ALN_OUTPUT="${RESULTS}"
    fi
    if notExists "${TMP_PATH}/orfs_tax_aln_first.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" filterdb "${TMP_PATH}/orfs_tax_aln" "${TMP_PATH}/orfs_tax_aln_first" --extract-lines 1 ${THREADS_COMP_PAR} \
            || fail "filterdb died"
    fi
    # Each ORF's best hit goes onto its contig, in contig coordinates with
    # the ORF's strand, as a translated search writes its hits.
    # shellcheck disable=SC2086
    "$QUELMO" offsetalignment "${CONTIGS}" "${ORFS_DB}" "${TARGET}" "${TARGET}" "${TMP_PATH}/orfs_tax_aln_first" "${ALN_OUTPUT}" ${OFFSETALIGNMENT_PAR} \
        || fail "Offset step died"
fi

if [ -n "${REMOVE_TMP}" ]; then
    # shellcheck disable=SC2086
    "$QUELMO" rmdb "${TMP_PATH}/orfs_aa" ${VERBOSITY}
    if [ -n "${ORF_FILTER}" ]; then
        for db in orfs_pref orfs_aln orfs_filter orfs_filter_h; do
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/${db}" ${VERBOSITY}
        done
        rm -f -- "${TMP_PATH}/orfs_aln.list"
    fi
    for db in orfs_tax orfs_tax_aln orfs_h_swapped; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/${db}" ${VERBOSITY}
    done
    if [ "${TAX_OUTPUT}" = "1" ] || [ "${TAX_OUTPUT}" = "2" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/orfs_tax_aln_first" ${VERBOSITY}
    fi
    removeTree "${TMP_PATH}/tmp_taxonomy"
    rm -f -- "${TMP_PATH}/taxpercontig.sh"
fi
