#!/bin/sh -e
# Set database for multi-hit searches: the translated ORFs of all input files
# under OUTDB, each ORF's set being the number of the file it came from, with
# the mappings member to set, set to member and set size beside it.
# $1 ... $n the nucleotide input files; OUTDB and TMP_PATH come from the
# command.
set -f
requireQuelmo
checkArgs "<fastaFile1[.gz]> ... <fastaFileN[.gz]> <setDB> <tmpDir>" "- ..." "$@"

# A database already under the output name is refused, as every workflow
# refuses an output that exists: the contigs are built in the run directory
# (named by these inputs and this output), so that nothing under OUTDB is
# this run's until the contigs are moved beside it, which the marker then
# records; from there on a resumed run finds its own steps' outputs there.
if notExists "${TMP_PATH}/contigs.moved"; then
    refuseDb "${OUTDB}"
    if notExists "${TMP_PATH}/contigs.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" createdb "$@" "${TMP_PATH}/contigs" ${CREATEDB_PAR} || fail "createdb failed"
    fi
    if [ "$("$QUELMO" dbtype "${TMP_PATH}/contigs")" != "Nucleotide" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/contigs" ${VERBOSITY_PAR}
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/contigs_h" ${VERBOSITY_PAR}
        fail "protein mode not implemented"
    fi
    # The set of a contig is the file number in the lookup.
    [ -f "${TMP_PATH}/contigs.lookup" ] ||
        fail "${OUTDB}.lookup not found: the sets need createdb's lookup (--write-lookup 1)"
    # The source goes too: the translation links it back under OUTDB, whose
    # sets it names. A move stopped half way is made again from a new
    # createdb.
    if [ -e "${TMP_PATH}/contigs.source" ]; then
        mv -f "${TMP_PATH}/contigs.source" "${OUTDB}_nucl.source"
    fi
    # shellcheck disable=SC2086
    "$QUELMO" mvdb "${TMP_PATH}/contigs" "${OUTDB}_nucl" ${VERBOSITY_PAR} || fail "mvdb failed"
    # shellcheck disable=SC2086
    "$QUELMO" mvdb "${TMP_PATH}/contigs_h" "${OUTDB}_nucl_h" ${VERBOSITY_PAR} || fail "mvdb failed"
    touch "${TMP_PATH}/contigs.moved"
else
    refuseDb "${OUTDB}" "${OUTDB}_set_size"
fi

if notExists "${OUTDB}_nucl_contig_to_set.dbtype"; then
    awk 'BEGIN { OFS = "\t" } { print $1, $3 }' "${OUTDB}_nucl.lookup" | sort -k1,1n -k2,2n \
        > "${OUTDB}_nucl_contig_to_set.tsv"
    # shellcheck disable=SC2086
    "$QUELMO" tsv2db "${OUTDB}_nucl_contig_to_set.tsv" "${OUTDB}_nucl_contig_to_set" ${VERBOSITY_PAR} || fail "tsv2db failed"
fi

if notExists "${OUTDB}_nucl_set_to_contig.dbtype"; then
    awk 'BEGIN { OFS = "\t" } { print $3, $1 }' "${OUTDB}_nucl.lookup" | sort -k1,1n -k2,2n \
        > "${OUTDB}_nucl_set_to_contig.tsv"
    # shellcheck disable=SC2086
    "$QUELMO" tsv2db "${OUTDB}_nucl_set_to_contig.tsv" "${OUTDB}_nucl_set_to_contig" ${VERBOSITY_PAR} || fail "tsv2db failed"
fi

if notExists "${OUTDB}_nucl_orf.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" extractorfs "${OUTDB}_nucl" "${OUTDB}_nucl_orf" ${EXTRACTORFS_PAR} || fail "extractorfs failed"
fi

if notExists "${OUTDB}.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" translatenucs "${OUTDB}_nucl_orf" "${OUTDB}" ${TRANSLATENUCS_PAR} || fail "translatenucs failed"
fi

if notExists "${OUTDB}_nucl_orf_aligned_to_contig.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" orftocontig "${OUTDB}_nucl" "${OUTDB}_nucl_orf" "${OUTDB}_nucl_orf_aligned_to_contig" ${THREADS_PAR} \
        || fail "orftocontig step died"
fi

if notExists "${OUTDB}_nucl_orf_to_contig.dbtype"; then
    # Only the first column, the contig key.
    # shellcheck disable=SC2086
    "$QUELMO" filterdb "${OUTDB}_nucl_orf_aligned_to_contig" "${OUTDB}_nucl_orf_to_contig" --trim-to-one-column \
        --filter-regex "^.*$" ${THREADS_PAR} || fail "filterdb failed"
fi

if notExists "${OUTDB}_member_to_set.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" filterdb "${OUTDB}_nucl_orf_to_contig" "${OUTDB}_member_to_set" \
        --mapping-file "${OUTDB}_nucl_contig_to_set.tsv" ${THREADS_PAR} || fail "filterdb failed"
fi

if notExists "${OUTDB}_set_to_member.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" swapdb "${OUTDB}_member_to_set" "${OUTDB}_set_to_member" ${SWAPDB_PAR} || fail "swapdb failed"
fi

if notExists "${OUTDB}_set_size.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" result2stats "${OUTDB}_nucl" "${OUTDB}_nucl" "${OUTDB}_set_to_member" "${OUTDB}_set_size" \
        ${RESULT2STATS_PAR} || fail "result2stats failed"
fi

if [ -n "${REMOVE_TMP}" ]; then
    rm -f "${TMP_PATH}/multihitdb.sh"
fi
