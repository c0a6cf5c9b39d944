#!/bin/sh -e
# Cluster update: sequences kept from the old release keep their keys and
# clusters; new sequences are searched against the old representatives and
# join the cluster of their best hit; the rest is clustered on its own and
# added as new clusters.
# $1 old sequences, $2 new sequences, $3 old clustering, $4 new sequences
# under the new keys, $5 new clustering, $6 run directory.
set -f
checkArgs "<i:oldSequenceDB> <i:newSequenceDB> <i:oldClusteringDB> <o:newMappedSequenceDB> <o:newClusteringDB> <o:tmpDir>" "in in in - out -" "$@"
[ ! -d "$6" ] && echo "tmp directory $6 not found!" && exit 1

OLDDB="$(abspath "$1")"
NEWDB="$(abspath "$2")"
OLDCLUST="$(abspath "$3")"
NEWMAPDB="$(abspath "$4")"
NEWCLUST="$(abspath "$5")"
TMP="$(abspath "$6")"
INPUT_CLUST="${OLDCLUST}"
RECOVERED=""

log() {
    case "${VERBOSITY}" in
    *"-v 3"*) echo "$@" ;;
    esac
}

if notExists "${TMP}/removedSeqs"; then
    # shellcheck disable=SC2086
    "$QUELMO" diffseqdbs "${OLDDB}" "${NEWDB}" "${TMP}/removedSeqs" "${TMP}/mappingSeqs" "${TMP}/newSeqs" ${DIFF_PAR} \
        || fail "Diff died"
fi

if [ ! -s "${TMP}/mappingSeqs" ]; then
    echo "WARNING: There are no common sequences between ${OLDDB} and ${NEWDB}."
    echo "If you aim to add the sequences of ${NEWDB} to your previous clustering ${OLDCLUST}, you can run:"
    echo ""
    echo "\"${QUELMO}\" concatdbs \"${OLDDB}\" \"${NEWDB}\" \"${OLDDB}.withNewSequences\" --preserve-keys 0"
    echo "\"${QUELMO}\" concatdbs \"${OLDDB}_h\" \"${NEWDB}_h\" \"${OLDDB}.withNewSequences_h\" --preserve-keys 0"
    echo "\"${QUELMO}\" clusterupdate \"${OLDDB}\" \"${OLDDB}.withNewSequences\" \"${OLDCLUST}\" \"${NEWMAPDB}\" \"${NEWCLUST}\" \"${TMP}\""
    rm -f "${TMP}/removedSeqs" "${TMP}/mappingSeqs" "${TMP}/newSeqs"
    exit 1
fi

if [ -s "${TMP}/removedSeqs" ]; then
    if [ -n "${RECOVER_DELETED}" ]; then
        log "=== Recover removed sequences"
        # Written whole under another name: one that exists is complete.
        # mappingSeqs stays as diffseqdbs wrote it; the recovered keys join
        # it when the new keys are assigned, so a rerun never adds them twice
        # nor misses them.
        if notExists "${TMP}/OLDDB.removedMapping"; then
            HIGHESTID="$(awk 'BEGIN { max = 0 } $1 > max { max = $1 } END { print max }' "${NEWDB}.index")"
            awk -v highest="${HIGHESTID}" 'BEGIN { OFS = "\t" } { print $1, highest + NR }' "${TMP}/removedSeqs" \
                > "${TMP}/OLDDB.removedMapping.part"
            mv -f "${TMP}/OLDDB.removedMapping.part" "${TMP}/OLDDB.removedMapping"
        fi
        RECOVERED="${TMP}/OLDDB.removedMapping"
        # Each step by its own outputs: the joined headers are made after
        # the joined sequences.
        if notExists "${TMP}/NEWDB.withOld.dbtype" || notExists "${TMP}/NEWDB.withOld_h.dbtype"; then
            if notExists "${TMP}/OLDDB.removedDb.dbtype" || notExists "${TMP}/OLDDB.removedDb_h.dbtype"; then
                # shellcheck disable=SC2086
                "$QUELMO" renamedbkeys "${TMP}/OLDDB.removedMapping" "${OLDDB}" "${TMP}/OLDDB.removedDb" --subdb-mode 1 \
                    ${VERBOSITY} || fail "renamedbkeys died"
            fi
            if notExists "${TMP}/NEWDB.withOld.dbtype"; then
                # shellcheck disable=SC2086
                "$QUELMO" concatdbs "${NEWDB}" "${TMP}/OLDDB.removedDb" "${TMP}/NEWDB.withOld" --preserve-keys \
                    --threads 1 ${VERBOSITY} || fail "concatdbs died"
            fi
            if notExists "${TMP}/NEWDB.withOld_h.dbtype"; then
                # shellcheck disable=SC2086
                "$QUELMO" concatdbs "${NEWDB}_h" "${TMP}/OLDDB.removedDb_h" "${TMP}/NEWDB.withOld_h" --preserve-keys \
                    --threads 1 ${VERBOSITY} || fail "concatdbs died"
            fi
        fi
        NEWDB="${TMP}/NEWDB.withOld"
        if [ -n "${REMOVE_TMP}" ]; then
            echo "Remove temporary files 1/3"
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP}/OLDDB.removedDb" ${VERBOSITY}
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP}/OLDDB.removedDb_h" ${VERBOSITY}
        fi
    else
        if notExists "${TMP}/OLCLUST.withoutDeleted.dbtype"; then
            # The clusters whose representative survives...
            # shellcheck disable=SC2086
            "$QUELMO" createsubdb "${TMP}/mappingSeqs" "${OLDCLUST}" "${TMP}/OLCLUST.withoutDeletedKeys" \
                --subdb-mode 1 ${VERBOSITY} || fail "createsubdb died"
            # ...without their deleted members.
            # shellcheck disable=SC2086
            "$QUELMO" filterdb "${TMP}/OLCLUST.withoutDeletedKeys" "${TMP}/OLCLUST.withoutDeleted" \
                --filter-file "${TMP}/removedSeqs" --positive-filter 0 ${THREADS_PAR} || fail "filterdb died"
        fi
        if notExists "${TMP}/orphanSeqs"; then
            # Members of a cluster whose representative was deleted stay in
            # the release: they are placed again like new sequences.
            # shellcheck disable=SC2086
            "$QUELMO" prefixid "${OLDCLUST}" "${TMP}/OLDCLUST.members" --tsv ${THREADS_PAR} || fail "prefixid died"
            awk 'FNR == NR { removed[$1] = 1; next } ($1 in removed) && !($2 in removed) { print $2 }' \
                "${TMP}/removedSeqs" "${TMP}/OLDCLUST.members" > "${TMP}/orphanSeqs.part"
            rm -f "${TMP}/OLDCLUST.members"
            mv -f "${TMP}/orphanSeqs.part" "${TMP}/orphanSeqs"
        fi
        OLDCLUST="${TMP}/OLCLUST.withoutDeleted"
    fi
fi

if notExists "${TMP}/newMappingSeqs"; then
    log "=== Update new sequences with old keys"
    MAXID="$(awk 'BEGIN { max = 0 } $1 > max { max = $1 } END { print max }' "${OLDDB}.index" "${NEWDB}.index")"
    awk -v highest="${MAXID}" 'BEGIN { OFS = "\t" } { print $1, highest + NR }' "${TMP}/newSeqs" \
        > "${TMP}/newSeqs.mapped"
    awk 'BEGIN { OFS = "\t" } { print $2, $1 }' "${TMP}/mappingSeqs" ${RECOVERED:+"${RECOVERED}"} \
        > "${TMP}/mappingSeqs.reverse"
    # The keys to place under their own name: diffseqdbs's newSeqs stays as
    # it is, so that a rerun after a kill in this step maps the same keys.
    awk '{ print $2 }' "${TMP}/newSeqs.mapped" > "${TMP}/newSeqs.assigned"
    if [ -f "${TMP}/orphanSeqs" ]; then
        cat "${TMP}/orphanSeqs" >> "${TMP}/newSeqs.assigned"
    fi
    cat "${TMP}/mappingSeqs.reverse" "${TMP}/newSeqs.mapped" > "${TMP}/newMappingSeqs.part"
    mv -f "${TMP}/newMappingSeqs.part" "${TMP}/newMappingSeqs"
fi

# An output, not refused when it exists: written by every run, so one left by
# an update with other sequences does not pass for this run's.
# shellcheck disable=SC2086
"$QUELMO" renamedbkeys "${TMP}/newMappingSeqs" "${NEWDB}" "${NEWMAPDB}" ${VERBOSITY} || fail "renamedbkeys died"
NEWDB="${NEWMAPDB}"

UPDATED="${OLDCLUST}"
# Nothing new to place (an unchanged release): the old clustering without
# the deleted sequences is the result.
if [ -s "${TMP}/newSeqs.assigned" ]; then
    if notExists "${TMP}/NEWDB.newSeqs.dbtype"; then
        log "=== Filter out new from old sequences"
        # shellcheck disable=SC2086
        "$QUELMO" createsubdb "${TMP}/newSeqs.assigned" "${NEWDB}" "${TMP}/NEWDB.newSeqs" ${VERBOSITY} --subdb-mode 1 \
            || fail "createsubdb died"
    fi

    # Its header links come after its data: done only with both.
    if notExists "${TMP}/OLDDB.repSeq.dbtype" "${TMP}/OLDDB.repSeq_h.dbtype"; then
        log "=== Extract representative sequences"
        # shellcheck disable=SC2086
        "$QUELMO" result2repseq "${OLDDB}" "${OLDCLUST}" "${TMP}/OLDDB.repSeq" ${RESULT2REPSEQ_PAR} \
            || fail "result2repseq died"
    fi

    if notExists "${TMP}/newSeqsHits.dbtype"; then
        log "=== Search new sequences against representatives"
        # Its inputs link to the renumbered release, written again by every
        # run: a killed search's run folder, named by their times, is never
        # resumed and goes.
        removeTree "${TMP}/search"
        # shellcheck disable=SC2086
        "$QUELMO" search "${TMP}/NEWDB.newSeqs" "${TMP}/OLDDB.repSeq" "${TMP}/newSeqsHits" "${TMP}/search" ${SEARCH_PAR} \
            || fail "search died"
    fi

    if notExists "${TMP}/newSeqsHits.best.dbtype"; then
        # A nucleotide search accepts a hit on each strand: only the best
        # one (the first) places the sequence, in one cluster.
        # shellcheck disable=SC2086
        "$QUELMO" filterdb "${TMP}/newSeqsHits" "${TMP}/newSeqsHits.best" --extract-lines 1 ${THREADS_PAR} \
            || fail "filterdb died"
    fi

    if notExists "${TMP}/newSeqsHits.swapped.all.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" swapdb "${TMP}/newSeqsHits.best" "${TMP}/newSeqsHits.swapped.all" ${THREADS_PAR} || fail "swapdb died"
    fi
    # Every run: a kill right after the swap must not leave it unwritten.
    awk '$3 > 1 { print "1"; exit }' "${TMP}/newSeqsHits.swapped.all.index" > "${TMP}/newSeqsHits.swapped.hasHits"

    if [ -s "${TMP}/newSeqsHits.swapped.hasHits" ] && notExists "${TMP}/newSeqsHits.swapped.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" filterdb "${TMP}/newSeqsHits.swapped.all" "${TMP}/newSeqsHits.swapped" --trim-to-one-column \
            ${THREADS_PAR} || fail "filterdb died"
    fi

    if [ -f "${TMP}/newSeqsHits.swapped.dbtype" ]; then
        UPDATED="${TMP}/updatedClust"
        if notExists "${TMP}/updatedClust.dbtype"; then
            log "=== Merge found sequences with previous clustering"
            # shellcheck disable=SC2086
            "$QUELMO" mergedbs "${OLDCLUST}" "${TMP}/updatedClust" "${OLDCLUST}" "${TMP}/newSeqsHits.swapped" \
                ${VERBOSITY} || fail "mergedbs died"
        fi
    fi

    if notExists "${TMP}/toBeClusteredSeparately.dbtype"; then
        log "=== Extract unmapped sequences"
        awk '$3 == 1 { print $1 }' "${TMP}/newSeqsHits.best.index" > "${TMP}/noHitSeqList"
        # shellcheck disable=SC2086
        "$QUELMO" createsubdb "${TMP}/noHitSeqList" "${NEWDB}" "${TMP}/toBeClusteredSeparately" ${VERBOSITY} \
            --subdb-mode 1 || fail "createsubdb of not hit seq. died"
    fi

    if notExists "${TMP}/newClusters.dbtype" && [ -s "${TMP}/toBeClusteredSeparately.index" ]; then
        log "=== Cluster separately the singleton sequences"
        # As the search's: a killed run's folder goes.
        removeTree "${TMP}/cluster"
        # shellcheck disable=SC2086
        "$QUELMO" cluster "${TMP}/toBeClusteredSeparately" "${TMP}/newClusters" "${TMP}/cluster" ${CLUST_PAR} \
            || fail "cluster of new seq. died"
    fi
fi

if [ -f "${TMP}/newClusters.dbtype" ]; then
    log "=== Merge updated clustering with new clusters"
    # shellcheck disable=SC2086
    "$QUELMO" concatdbs "${UPDATED}" "${TMP}/newClusters" "${NEWCLUST}" --preserve-keys ${THREADS_PAR} \
        || fail "concatdbs died"
elif [ "${UPDATED}" = "${INPUT_CLUST}" ]; then
    # The input clustering stays where it is.
    # shellcheck disable=SC2086
    "$QUELMO" cpdb "${UPDATED}" "${NEWCLUST}" ${VERBOSITY} || fail "cpdb died"
else
    # shellcheck disable=SC2086
    "$QUELMO" mvdb "${UPDATED}" "${NEWCLUST}" ${VERBOSITY} || fail "mvdb died"
fi

if [ -n "${REMOVE_TMP}" ]; then
    rm -f "${TMP}/newSeqs.mapped" "${TMP}/mappingSeqs.reverse" "${TMP}/newMappingSeqs" "${TMP}/noHitSeqList" \
        "${TMP}/mappingSeqs" "${TMP}/newSeqs" "${TMP}/newSeqs.assigned" "${TMP}/removedSeqs" "${TMP}/newSeqsHits.swapped.hasHits" \
        "${TMP}/orphanSeqs" "${TMP}/OLDDB.removedMapping"
    for DB in NEWDB.withOld NEWDB.withOld_h OLCLUST.withoutDeletedKeys OLCLUST.withoutDeleted newSeqsHits.swapped \
        newClusters newSeqsHits newSeqsHits.best toBeClusteredSeparately NEWDB.newSeqs newSeqsHits.swapped.all \
        OLDDB.repSeq updatedClust; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP}/${DB}" ${VERBOSITY}
    done
    removeTree "${TMP}/search" "${TMP}/cluster"
    rm -f "${TMP}/update_clustering.sh"
fi
