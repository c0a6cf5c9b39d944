#!/bin/sh -e
# Cascaded clustering: tessaly removes redundancy, then STEPS cluster steps of
# rising sensitivity each cluster the representatives of the step before; the
# clusterings are merged into one and, with REASSIGN, members that fail the
# criteria against their final representative are moved to a better one.
# $1 sequences, $2 cluster result, $3 run directory.
set -f
checkArgs "<sequenceDB> <outDB> <tmp>" "in out tmp" "$@"

SOURCE="$1"
RESULT="$2"
TMP_PATH="$3"
STEPS="${STEPS:-1}"

mkdir -p "${TMP_PATH}/tessaly"
if notExists "${TMP_PATH}/clu_redundancy.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" tessaly "${SOURCE}" "${TMP_PATH}/clu_redundancy" "${TMP_PATH}/tessaly" ${TESSALY_PAR} \
        || fail "tessaly died"
fi

if notExists "${TMP_PATH}/input_step_redundancy.dbtype" "${TMP_PATH}/input_step_redundancy_h.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" createsubdb "${TMP_PATH}/clu_redundancy" "${SOURCE}" "${TMP_PATH}/input_step_redundancy" \
        ${VERBOSITY} --subdb-mode 1 || fail "createsubdb died"
fi

# The clusterings of all steps become the positional parameters, one path
# each, so that no path is split at blanks.
set -- "${TMP_PATH}/clu_redundancy"
INPUT="${TMP_PATH}/input_step_redundancy"
STEP=0
while [ "$STEP" -lt "$STEPS" ]; do
    PAR="$(valueOf "PREFILTER${STEP}_PAR")"
    if notExists "${TMP_PATH}/pref_step${STEP}.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" prefilter "${INPUT}" "${INPUT}" "${TMP_PATH}/pref_step${STEP}" ${PAR} \
            || fail "Prefilter step ${STEP} died"
    fi
    PAR="$(valueOf "ALIGNMENT${STEP}_PAR")"
    if notExists "${TMP_PATH}/aln_step${STEP}.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${INPUT}" "${INPUT}" "${TMP_PATH}/pref_step${STEP}" \
            "${TMP_PATH}/aln_step${STEP}" ${PAR} || fail "Alignment step ${STEP} died"
    fi
    PAR="$(valueOf "CLUSTER${STEP}_PAR")"
    if notExists "${TMP_PATH}/clu_step${STEP}.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" clust "${INPUT}" "${TMP_PATH}/aln_step${STEP}" "${TMP_PATH}/clu_step${STEP}" ${PAR} \
            || fail "Clustering step ${STEP} died"
    fi
    set -- "$@" "${TMP_PATH}/clu_step${STEP}"
    if [ "$STEP" -lt $((STEPS - 1)) ]; then
        NEXT=$((STEP + 1))
        if notExists "${TMP_PATH}/input_step${NEXT}.dbtype" "${TMP_PATH}/input_step${NEXT}_h.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" createsubdb "${TMP_PATH}/clu_step${STEP}" "${INPUT}" "${TMP_PATH}/input_step${NEXT}" \
                ${VERBOSITY} --subdb-mode 1 || fail "Order step ${STEP} died"
        fi
        INPUT="${TMP_PATH}/input_step${NEXT}"
    elif [ -n "${REASSIGN}" ]; then
        # The merged clustering becomes the result when every member is
        # accepted, so it is written with the run's threads, compression
        # and verbosity like the other merges.
        if notExists "${TMP_PATH}/clu.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" mergeclusters "${SOURCE}" "${TMP_PATH}/clu" "$@" ${MERGECLU_PAR} \
                || fail "Merging of clusters has died"
        fi
    else
        # shellcheck disable=SC2086
        "$QUELMO" mergeclusters "${SOURCE}" "${RESULT}" "$@" ${MERGECLU_PAR} || fail "Merging of clusters has died"
    fi
    STEP=$((STEP + 1))
done
LAST=$((STEPS - 1))

if [ -n "${REASSIGN}" ]; then
    if notExists "${TMP_PATH}/aln.dbtype"; then
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${SOURCE}" "${SOURCE}" "${TMP_PATH}/clu" "${TMP_PATH}/aln" \
            ${ALIGNMENT_REASSIGN_PAR} || fail "align1 reassign died"
    fi
    if notExists "${TMP_PATH}/clu_not_accepted.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" subtractdbs "${TMP_PATH}/clu" "${TMP_PATH}/aln" "${TMP_PATH}/clu_not_accepted" \
            --e-profile 100000000 -e 100000000 ${THREADSANDCOMPRESS} || fail "subtractdbs1 reassign died"
    fi
    if notExists "${TMP_PATH}/clu_not_accepted_swap.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" swapdb "${TMP_PATH}/clu_not_accepted" "${TMP_PATH}/clu_not_accepted_swap" ${THREADSANDCOMPRESS} \
            || fail "swapdb1 reassign died"
    fi
    if [ ! -s "${TMP_PATH}/clu_not_accepted_swap.index" ]; then
        # Every member passed: the merged clustering is the result.
        # shellcheck disable=SC2086
        "$QUELMO" mvdb "${TMP_PATH}/clu" "${RESULT}" ${VERBOSITY}
        if [ -n "${REMOVE_TMP}" ]; then
            for DB in clu_not_accepted_swap clu_not_accepted aln; do
                # shellcheck disable=SC2086
                "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
            done
        fi
    else
        if notExists "${TMP_PATH}/clu_accepted.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" subtractdbs "${TMP_PATH}/clu" "${TMP_PATH}/clu_not_accepted" "${TMP_PATH}/clu_accepted" \
                --e-profile 100000000 -e 100000000 ${THREADSANDCOMPRESS} || fail "subtractdbs2 reassign died"
        fi
        if notExists "${TMP_PATH}/seq_wrong_assigned.dbtype" "${TMP_PATH}/seq_wrong_assigned_h.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" createsubdb "${TMP_PATH}/clu_not_accepted_swap" "${SOURCE}" "${TMP_PATH}/seq_wrong_assigned" \
                ${VERBOSITY} || fail "createsubdb1 reassign died"
        fi
        if notExists "${TMP_PATH}/seq_seeds.dbtype" "${TMP_PATH}/seq_seeds_h.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" createsubdb "${TMP_PATH}/clu" "${SOURCE}" "${TMP_PATH}/seq_seeds" ${VERBOSITY} \
                || fail "createsubdb2 reassign died"
        fi
        MERGED="${TMP_PATH}/seq_seeds.merged"
        if notExists "${TMP_PATH}/seq_wrong_assigned_pref.dbtype"; then
            if notExists "${MERGED}.dbtype"; then
                # One database over both sequence sets without copying: two
                # data files whose offsets run on from the first to the second.
                MAXOFFSET="$(awk '($2 + $3) > max { max = $2 + $3 } END { print max + 0 }' \
                    "${TMP_PATH}/seq_seeds.index")"
                awk -v off="${MAXOFFSET}" 'BEGIN { OFS = "\t" } FNR == NR { print; next } { print $1, $2 + off, $3 }' \
                    "${TMP_PATH}/seq_seeds.index" "${TMP_PATH}/seq_wrong_assigned.index" > "${MERGED}.index"
                ln -sf "$(abspath "${TMP_PATH}/seq_seeds")" "${MERGED}.0"
                ln -sf "$(abspath "${TMP_PATH}/seq_wrong_assigned")" "${MERGED}.1"
                cp -f "${TMP_PATH}/seq_seeds.dbtype" "${MERGED}.dbtype"
            fi
            # shellcheck disable=SC2086
            $RUNNER "$QUELMO" prefilter "${TMP_PATH}/seq_wrong_assigned" "${MERGED}" \
                "${TMP_PATH}/seq_wrong_assigned_pref" ${PREFILTER_REASSIGN_PAR} || fail "Prefilter reassign died"
        fi
        if notExists "${TMP_PATH}/seq_wrong_assigned_pref_swaped.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" swapdb "${TMP_PATH}/seq_wrong_assigned_pref" "${TMP_PATH}/seq_wrong_assigned_pref_swaped" \
                ${THREADSANDCOMPRESS} || fail "swapdb2 reassign died"
        fi
        if notExists "${TMP_PATH}/seq_wrong_assigned_pref_swaped_aln.dbtype"; then
            # shellcheck disable=SC2086
            $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${MERGED}" "${TMP_PATH}/seq_wrong_assigned" \
                "${TMP_PATH}/seq_wrong_assigned_pref_swaped" "${TMP_PATH}/seq_wrong_assigned_pref_swaped_aln" \
                ${ALIGNMENT_REASSIGN_PAR} || fail "align2 reassign died"
        fi
        if notExists "${TMP_PATH}/seq_wrong_assigned_pref_swaped_aln_ocol.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" filterdb "${TMP_PATH}/seq_wrong_assigned_pref_swaped_aln" \
                "${TMP_PATH}/seq_wrong_assigned_pref_swaped_aln_ocol" --trim-to-one-column ${THREADSANDCOMPRESS} \
                || fail "filterdb2 reassign died"
        fi
        if notExists "${TMP_PATH}/clu_accepted_plus_wrong.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" mergedbs "${MERGED}" "${TMP_PATH}/clu_accepted_plus_wrong" "${TMP_PATH}/clu_accepted" \
                "${TMP_PATH}/seq_wrong_assigned_pref_swaped_aln_ocol" ${MERGEDBS_PAR} || fail "mergedbs reassign died"
        fi
        if notExists "${TMP_PATH}/missing.single.seqs.db.dbtype"; then
            awk 'BEGIN { OFS = "\t" } FNR == NR { if ($3 > 1) { seen[$1] = 1 } next } !($1 in seen) { print $1, $1 }' \
                "${TMP_PATH}/clu_accepted_plus_wrong.index" "${SOURCE}.index" > "${TMP_PATH}/missing.single.seqs"
            # shellcheck disable=SC2086
            "$QUELMO" tsv2db "${TMP_PATH}/missing.single.seqs" "${TMP_PATH}/missing.single.seqs.db" \
                --output-dbtype 6 ${VERBCOMPRESS} || fail "tsv2db reassign died"
        fi
        if notExists "${TMP_PATH}/clu_accepted_plus_wrong_plus_single.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" mergedbs "${SOURCE}" "${TMP_PATH}/clu_accepted_plus_wrong_plus_single" \
                "${TMP_PATH}/clu_accepted_plus_wrong" "${TMP_PATH}/missing.single.seqs.db" ${MERGEDBS_PAR} \
                || fail "mergedbs2 reassign died"
        fi
        PAR="$(valueOf "CLUSTER${LAST}_PAR")"
        # shellcheck disable=SC2086
        "$QUELMO" clust "${SOURCE}" "${TMP_PATH}/clu_accepted_plus_wrong_plus_single" "${RESULT}" ${PAR} \
            || fail "Clustering step ${LAST} died"
        if [ -n "${REMOVE_TMP}" ]; then
            for DB in aln clu_not_accepted clu_accepted clu_not_accepted_swap seq_wrong_assigned \
                seq_wrong_assigned_h seq_seeds seq_seeds_h seq_seeds.merged seq_wrong_assigned_pref \
                seq_wrong_assigned_pref_swaped \
                seq_wrong_assigned_pref_swaped_aln seq_wrong_assigned_pref_swaped_aln_ocol; do
                # shellcheck disable=SC2086
                "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
            done
            rm -f "${TMP_PATH}/missing.single.seqs"
            for DB in missing.single.seqs.db clu_accepted_plus_wrong clu_accepted_plus_wrong_plus_single; do
                # shellcheck disable=SC2086
                "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
            done
        fi
    fi
    if [ -n "${REMOVE_TMP}" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/clu" ${VERBOSITY}
    fi
fi

if [ -n "${REMOVE_TMP}" ]; then
    for DB in clu_redundancy input_step_redundancy input_step_redundancy_h; do
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
    done
    STEP=0
    while [ "$STEP" -lt "$STEPS" ]; do
        for DB in "pref_step${STEP}" "aln_step${STEP}" "clu_step${STEP}"; do
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/${DB}" ${VERBOSITY}
        done
        if [ "$STEP" -gt 0 ]; then
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/input_step${STEP}" ${VERBOSITY}
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${TMP_PATH}/input_step${STEP}_h" ${VERBOSITY}
        fi
        STEP=$((STEP + 1))
    done
    removeTree "${TMP_PATH}/tessaly"
    rm -f "${TMP_PATH}/cascaded_clustering.sh"
fi
