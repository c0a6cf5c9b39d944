#!/bin/sh -e
# Widens a search result through target profiles: the queries are searched
# against the profiles and turned into query profiles; every iteration aligns
# these against the profiles' consensus sequences, expands each hit on a
# profile into hits on its members, merges the new hits into the running
# result aln_0 and builds the next query profiles from it.
# $1 query, $2 target sequences (the members), $3 target profiles (with
# $3_consensus), $4 target result (profile to members), $5 result, $6 run
# directory.
set -f

# replaceDb FROM TO: FROM's data, index and type files take the place of TO's,
# the type file last. Called again after an interruption it moves what is
# left, and nothing once the move is complete.
replaceDb() {
    for SUFFIX in "" ".index" ".dbtype"; do
        if [ -f "$1${SUFFIX}" ]; then
            mv -f "$1${SUFFIX}" "$2${SUFFIX}"
        fi
    done
}

# removeIntermediates: every database and mark of the run, under a mark of
# its own: the running result aln_0 holds what the marks of every iteration
# say was merged into it, so no order of removal leaves a state to resume
# from (a rebuilt aln_0 would be taken for expanded, its merges for made).
# A removal that was stopped is therefore finished before a rerun looks at
# anything, and the run starts afresh.
removeIntermediates() {
    touch "${TMP_PATH}/intermediates.removing"
    RI_STEP=0
    while [ "$RI_STEP" -lt "$NUM_IT" ]; do
        for DB in "pref_${RI_STEP}" "aln_${RI_STEP}" "profile_${RI_STEP}" "profile_${RI_STEP}_h" \
            "profile_${RI_STEP}_consensus" "profile_${RI_STEP}_consensus_h"; do
            rm -f "${TMP_PATH}/${DB}.dbtype" "${TMP_PATH}/${DB}" "${TMP_PATH}/${DB}.index"
        done
        rm -f "${TMP_PATH}/profile_${RI_STEP}.lookup" "${TMP_PATH}/profile_${RI_STEP}.source"
        rm -f "${TMP_PATH}/pref_${RI_STEP}.hasnext" "${TMP_PATH}/aln_exp_${RI_STEP}.hasexpand" \
            "${TMP_PATH}/aln_${RI_STEP}.hasmerge"
        RI_STEP=$((RI_STEP + 1))
    done
    for DB in prof_slice prof_slice_h prof_slice_consensus prof_slice_consensus_h search_slice; do
        rm -f "${TMP_PATH}/${DB}.dbtype" "${TMP_PATH}/${DB}" "${TMP_PATH}/${DB}.index"
    done
    rm -f "${TMP_PATH}/prof_slice.lookup" "${TMP_PATH}/prof_slice.source"
    removeTree "${TMP_PATH}/slice_tmp"
    rm -f "${TMP_PATH}/intermediates.removing"
}

requireQuelmo
checkArgs "<queryDB> <targetDB> <targetProf> <targetRes> <outDB> <tmp>" "in in in in - -" "$@"
requireDb "$3_consensus"
refuseDb "$5"
makeTmpDir "$6"

QUERY="$1"
TARGET_SEQ="$2"
TARGET_PROF="$3"
TARGET_RES="$4"
OUTPUT="$5"
TMP_PATH="$6"
# One data file per database, so that the in-place replacements below move
# all of it.
QUELMO_FORCE_MERGE=1
export QUELMO_FORCE_MERGE

if ! pathMissing "${TMP_PATH}/intermediates.removing"; then
    removeIntermediates
fi

if notExists "${TMP_PATH}/search_slice.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" search "${QUERY}" "${TARGET_PROF}" "${TMP_PATH}/search_slice" "${TMP_PATH}/slice_tmp" \
        ${PROF_SEARCH_PAR} || fail "search died"
fi

if notExists "${TMP_PATH}/prof_slice.dbtype"; then
    # shellcheck disable=SC2086
    $RUNNER "$QUELMO" result2profile "${QUERY}" "${TARGET_PROF}" "${TMP_PATH}/search_slice" \
        "${TMP_PATH}/prof_slice" ${PROF_PROF_PAR} || fail "result2profile died"
fi
INPUT="${TMP_PATH}/prof_slice"

# Each in-place replacement (subtraction, expansion, merge) records that its
# new database is complete before moving it, so a rerun finishes the move
# instead of applying the step a second time. An iteration whose profiles
# exist is done: its moves are not made again (the next iteration's merge
# writes aln_new anew).
STEP=0
while [ "$STEP" -lt "$NUM_IT" ]; do
    PREF="${TMP_PATH}/pref_${STEP}"
    ALN="${TMP_PATH}/aln_${STEP}"
    if [ "$STEP" -lt $((NUM_IT - 1)) ] && ! notExists "${TMP_PATH}/profile_${STEP}.dbtype"; then
        INPUT="${TMP_PATH}/profile_${STEP}"
        STEP=$((STEP + 1))
        continue
    fi
    if notExists "${PREF}.dbtype"; then
        PAR="$(valueOf "PREFILTER_PAR_${STEP}")"
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" prefilter "${INPUT}" "${TARGET_PROF}_consensus" "${PREF}" ${PAR} || fail "prefilter died"
    fi

    if [ "$STEP" -ge 1 ]; then
        if notExists "${PREF}.hasnext"; then
            if notExists "${TMP_PATH}/pref_next_${STEP}.dbtype"; then
                # shellcheck disable=SC2086
                "$QUELMO" subtractdbs "${PREF}" "${TMP_PATH}/aln_0" "${TMP_PATH}/pref_next_${STEP}" ${SUBSTRACT_PAR} \
                    || fail "subtractdbs died"
            fi
            touch "${PREF}.hasnext"
        fi
        replaceDb "${TMP_PATH}/pref_next_${STEP}" "${PREF}"
    fi

    if notExists "${ALN}.dbtype"; then
        PAR="$(valueOf "ALIGNMENT_PAR_${STEP}")"
        # shellcheck disable=SC2086
        $RUNNER "$QUELMO" "${ALIGN_MODULE}" "${INPUT}" "${TARGET_PROF}_consensus" "${PREF}" "${ALN}" ${PAR} \
            || fail "${ALIGN_MODULE} died"
    fi

    if notExists "${TMP_PATH}/aln_exp_${STEP}.hasexpand"; then
        if notExists "${TMP_PATH}/aln_exp_${STEP}.dbtype"; then
            PAR="$(valueOf "EXPAND_PAR_${STEP}")"
            # shellcheck disable=SC2086
            "$QUELMO" expandaln "${INPUT}" "${TARGET_SEQ}" "${ALN}" "${TARGET_RES}" "${TMP_PATH}/aln_exp_${STEP}" \
                ${PAR} || fail "expandaln died"
        fi
        touch "${TMP_PATH}/aln_exp_${STEP}.hasexpand"
    fi
    replaceDb "${TMP_PATH}/aln_exp_${STEP}" "${ALN}"

    if [ "$STEP" -ge 1 ]; then
        if notExists "${ALN}.hasmerge"; then
            if notExists "${TMP_PATH}/aln_new.dbtype"; then
                # shellcheck disable=SC2086
                "$QUELMO" mergedbs "${INPUT}" "${TMP_PATH}/aln_new" "${TMP_PATH}/aln_0" "${ALN}" ${VERBOSITY_PAR} \
                    || fail "mergedbs died"
            fi
            touch "${ALN}.hasmerge"
        fi
        replaceDb "${TMP_PATH}/aln_new" "${TMP_PATH}/aln_0"
    fi

    if [ "$STEP" -lt $((NUM_IT - 1)) ]; then
        if notExists "${TMP_PATH}/profile_${STEP}.dbtype"; then
            PAR="$(valueOf "PROFILE_PAR_${STEP}")"
            # shellcheck disable=SC2086
            $RUNNER "$QUELMO" result2profile "${QUERY}" "${TARGET_SEQ}" "${TMP_PATH}/aln_0" \
                "${TMP_PATH}/profile_${STEP}" ${PAR} || fail "result2profile died"
        fi
        INPUT="${TMP_PATH}/profile_${STEP}"
    fi
    STEP=$((STEP + 1))
done

# A copy: the running result stays with the marks that vouch for it, so a
# run again after the output is removed gives it again.
# shellcheck disable=SC2086
"$QUELMO" cpdb "${TMP_PATH}/aln_0" "${OUTPUT}" ${VERBOSITY_PAR} || fail "cpdb died"

if [ -n "${REMOVE_TMP}" ]; then
    removeIntermediates
    rm -f "${TMP_PATH}/enrich.sh"
fi
