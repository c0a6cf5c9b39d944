#!/bin/sh -e
# Gives a sequence database its taxonomy: the binary taxonomy (or copies of the
# NCBI dump files) and the key-to-taxon mapping. Downloads what the caller did
# not provide, each once (markers), and checks the dump against NCBI's md5.
# $1 sequence database, $2 temporary directory.
set -f
# The command holds the companions' locks (LOCKED_OUTPUTS); those of the
# companions this run does not place go when it ends, whichever way.
trap releaseOutputs EXIT
# Download locations; a mirror (or a test server) can stand in for them.
TAXDUMP_URL="${QUELMO_TAXDUMP_URL:-https://ftp.ncbi.nlm.nih.gov/pub/taxonomy/taxdump.tar.gz}"
IDMAPPING_URL="${QUELMO_IDMAPPING_URL:-https://ftp.uniprot.org/pub/databases/uniprot/current_release/knowledgebase/idmapping/idmapping.dat.gz}"

TAXDBNAME="$1"
TMP_PATH="$2"
[ -e "${TAXDBNAME}" ] || [ -e "${TAXDBNAME}.dbtype" ] || { echo "${TAXDBNAME} not found!"; exit 1; }

hasCommand awk
hasCommand gunzip
hasCommand touch
hasCommand tar
hasCommand cmp

chooseTools ARIA

# The companions are built in NEW and put in place together at the end
# (placeCompanions): a failed or killed run leaves the older ones whole, or
# every one of them marked while they are renamed.
NEW="${TMP_PATH}/companions"
rm -rf -- "${NEW}"
mkdir -- "${NEW}"
PLACED=""

# pendingCompanion SUFFIX: the companion is missing, or a stopped run left it
# marked: its step has to run.
pendingCompanion() {
    pathMissing "${TAXDBNAME}$1" || [ -e "${TAXDBNAME}$1.unfinished.replacing" ]
}

# keepCompanion SUFFIX: NEW/SUFFIX (without its "_") is to take the place of
# the companion unless that already holds the same bytes and nothing of a
# stopped run is left beside it (its mark, or its staged copy, which has the
# lock file beside it; the lock file alone tells nothing: this run holds it);
# an unchanged companion is left untouched.
keepCompanion() {
    KC_DST="${TAXDBNAME}$1"
    KC_SRC="${NEW}/${1#_}"
    if [ -f "${KC_DST}" ] && cmp -s "${KC_SRC}" "${KC_DST}" && [ ! -e "${KC_DST}.unfinished.replacing" ] &&
        ! { { [ -e "${KC_DST}.unfinished" ] || [ -L "${KC_DST}.unfinished" ]; } && [ -e "${KC_DST}.lock" ]; }; then
        rm -f -- "${KC_SRC}"
    else
        PLACED="${PLACED} $1"
    fi
}

# placeCompanions: the companions in PLACED take their places as one set. All
# are staged first (a full disk leaves every older one whole); while they are
# renamed each carries its mark, which readers refuse, so that no reader takes
# a new taxonomy beside the older mapping; the marks go once all are in place,
# and a rerun finishes a set that a kill left marked.
placeCompanions() {
    for PC_SUFFIX in ${PLACED}; do
        checkFlatOutput "${TAXDBNAME}${PC_SUFFIX}"
    done
    for PC_SUFFIX in ${PLACED}; do
        PC_DST="${TAXDBNAME}${PC_SUFFIX}"
        writtenThrough "${PC_DST}" || stageOutput "${NEW}/${PC_SUFFIX#_}" "${PC_DST}" || {
            for PC_STAGED in ${PLACED}; do
                [ "${PC_STAGED}" = "${PC_SUFFIX}" ] && break
                writtenThrough "${TAXDBNAME}${PC_STAGED}" || {
                    rm -f -- "${TAXDBNAME}${PC_STAGED}.unfinished"
                    unlockOutput "${TAXDBNAME}${PC_STAGED}"
                }
            done
            rm -rf -- "${NEW}"
            fail "Could not write ${PC_DST}"
        }
    done
    PC_COUNT=0
    for PC_SUFFIX in ${PLACED}; do
        writtenThrough "${TAXDBNAME}${PC_SUFFIX}" || PC_COUNT=$((PC_COUNT + 1))
    done
    # One file alone is renamed at once: no mix to mark.
    if [ "${PC_COUNT}" -gt 1 ]; then
        for PC_SUFFIX in ${PLACED}; do
            writtenThrough "${TAXDBNAME}${PC_SUFFIX}" || : > "${TAXDBNAME}${PC_SUFFIX}.unfinished.replacing" ||
                fail "Could not create ${TAXDBNAME}${PC_SUFFIX}.unfinished.replacing"
        done
    fi
    for PC_SUFFIX in ${PLACED}; do
        PC_DST="${TAXDBNAME}${PC_SUFFIX}"
        if writtenThrough "${PC_DST}"; then
            cat -- "${NEW}/${PC_SUFFIX#_}" > "${PC_DST}" || fail "Could not write ${PC_DST}"
        else
            renameStaged "${PC_DST}" ||
                fail "Could not write ${PC_DST}; run the command again to put all of its outputs in place"
        fi
    done
    # The marks go before the locks: once a lock is gone another run may
    # place its own set, marks and all. A mark left by a kill here makes the
    # rerun place the set again; the marks go last to first, so that
    # whenever one is left the first one is too.
    PC_REVERSED=""
    for PC_SUFFIX in ${PLACED}; do
        PC_REVERSED="${PC_SUFFIX} ${PC_REVERSED}"
    done
    for PC_SUFFIX in ${PC_REVERSED}; do
        rm -f -- "${TAXDBNAME}${PC_SUFFIX}.unfinished.replacing"
    done
    for PC_SUFFIX in ${PLACED}; do
        unlockOutput "${TAXDBNAME}${PC_SUFFIX}"
    done
}

# A dump directory or a mapping file named on the command line is read on
# every run, so that a rerun with other inputs rebuilds what they give (and
# leaves the files untouched when nothing changed); downloaded inputs are used
# only for what is missing.
if [ "${DOWNLOAD_NCBITAXDUMP}" = "0" ] \
    || { [ "${DBMODE}" = "1" ] && pendingCompanion _taxonomy; } \
    || { [ "${DBMODE}" = "0" ] && { pendingCompanion _names.dmp || pendingCompanion _nodes.dmp || pendingCompanion _merged.dmp \
        || [ -e "${TAXDBNAME}_delnodes.dmp.unfinished.replacing" ]; }; }; then
    if [ "${DOWNLOAD_NCBITAXDUMP}" = "1" ]; then
        if pathMissing "${TMP_PATH}/ncbi_download.complete"; then
            echo "Download taxdump.tar.gz"
            downloadFile "${TAXDUMP_URL}" "${TMP_PATH}/taxdump.tar.gz"
            # NCBI publishes the md5 beside the archive: a damaged or cut
            # download is refused instead of unpacked.
            downloadFile "${TAXDUMP_URL}.md5" "${TMP_PATH}/taxdump.tar.gz.md5"
            WANT="$(awk '{ print $1; exit }' "${TMP_PATH}/taxdump.tar.gz.md5")"
            GOT="$(md5sum "${TMP_PATH}/taxdump.tar.gz" | awk '{ print $1 }')"
            [ "${WANT}" = "${GOT}" ] || fail "taxdump.tar.gz does not match its md5 checksum"
            tar -xzf "${TMP_PATH}/taxdump.tar.gz" -C "${TMP_PATH}" names.dmp nodes.dmp merged.dmp delnodes.dmp
            touch "${TMP_PATH}/ncbi_download.complete"
            rm -f -- "${TMP_PATH}/taxdump.tar.gz" "${TMP_PATH}/taxdump.tar.gz.md5"
        fi
        NCBITAXINFO="${TMP_PATH}"
    fi
    DUMPDIR="${NCBITAXINFO}"
    if [ "${DBMODE}" = "0" ]; then
        # The copies are what is checked and put in place: a dump that
        # changes meanwhile cannot slip in unchecked, and a full disk stops
        # the copy here, beside no older file.
        for DUMPFILE in names nodes merged delnodes; do
            cp -- "${NCBITAXINFO}/${DUMPFILE}.dmp" "${NEW}/${DUMPFILE}.dmp" ||
                { rm -rf -- "${NEW}"; fail "Could not copy ${NCBITAXINFO}/${DUMPFILE}.dmp"; }
        done
        DUMPDIR="${NEW}"
    fi
    # Reading the dump checks it line by line before anything is placed: a
    # file that is no dump (or a link to one) is refused.
    # shellcheck disable=SC2086
    "${QUELMO}" createbintaxonomy "${DUMPDIR}/names.dmp" "${DUMPDIR}/nodes.dmp" "${DUMPDIR}/merged.dmp" \
        "${NEW}/taxonomy" ${VERBOSITY_PAR} \
        || { rm -rf -- "${NEW}"; fail "createbintaxonomy failed"; }
    if [ "${DBMODE}" = "1" ]; then
        keepCompanion _taxonomy
    else
        rm -f -- "${NEW}/taxonomy"
        for DUMPFILE in names nodes merged delnodes; do
            keepCompanion "_${DUMPFILE}.dmp"
        done
    fi
fi

if [ "${DOWNLOAD_MAPPING}" = "0" ] || pendingCompanion _mapping; then
    if [ "${DOWNLOAD_MAPPING}" = "1" ]; then
        if pathMissing "${TMP_PATH}/mapping_download.complete"; then
            echo "Download idmapping.dat.gz"
            downloadFile "${IDMAPPING_URL}" "${TMP_PATH}/idmapping.dat.gz"
            gunzip -c "${TMP_PATH}/idmapping.dat.gz" | awk '$2 == "NCBI_TaxID" { print $1 "\t" $3 }' > "${TMP_PATH}/taxidmapping"
            touch "${TMP_PATH}/mapping_download.complete"
            rm -f -- "${TMP_PATH}/idmapping.dat.gz"
        fi
        MAPPINGFILE="${TMP_PATH}/taxidmapping"
    fi
    [ -f "${MAPPINGFILE}" ] || { rm -rf -- "${NEW}"; fail "Mapping file ${MAPPINGFILE} not found"; }
    # Every .lookup line must be key, accession and file number, and every
    # taxon written a number: a file that is no lookup or mapping is refused,
    # not mapped to nothing. Files are told apart by name, so an empty one
    # shifts no roles. A mapping file with Windows line ends (CR LF) reads as
    # with line feeds alone.
    if [ "${MAPPINGMODE}" = "0" ]; then
        awk -v lookup="${TAXDBNAME}.lookup" -v map="${MAPPINGFILE}" '
            FILENAME == map && FNR == NR { sub(/\r$/, ""); f[$1] = $2; line[$1] = FNR; next }
            NF < 2 || $1 !~ /^[0-9]+$/ {
                printf "Line %d of %s is not a lookup line (key, accession, file number)\n", FNR, lookup > "/dev/stderr"
                bad = 1; exit
            }
            $2 in f {
                if (f[$2] !~ /^[0-9]+$/) {
                    printf "Line %d of %s: the taxon of %s is not a number\n", line[$2], map, $2 > "/dev/stderr"
                    bad = 1; exit
                }
                print $1 "\t" f[$2]
            }
            END { exit bad }' \
            "${MAPPINGFILE}" "${TAXDBNAME}.lookup" > "${NEW}/mapping" \
            || { rm -rf -- "${NEW}"; fail "Could not map the sequences of ${TAXDBNAME}"; }
    else
        awk -v lookup="${TAXDBNAME}.lookup" -v map="${MAPPINGFILE}" -v source="${TAXDBNAME}.source" '
            FILENAME == map && FNR == NR { sub(/\r$/, ""); f[$1] = $2; line[$1] = FNR; next }
            FILENAME == source { s[$1] = $2; next }
            NF < 3 || $1 !~ /^[0-9]+$/ {
                printf "Line %d of %s is not a lookup line (key, accession, file number)\n", FNR, lookup > "/dev/stderr"
                bad = 1; exit
            }
            {
                t = ($3 in s) && (s[$3] in f) ? f[s[$3]] : ""
                if (t != "" && t !~ /^[0-9]+$/) {
                    printf "Line %d of %s: the taxon of %s is not a number\n", line[s[$3]], map, s[$3] > "/dev/stderr"
                    bad = 1; exit
                }
                print $1 "\t" t
            }
            END { exit bad }' \
            "${MAPPINGFILE}" "${TAXDBNAME}.source" "${TAXDBNAME}.lookup" > "${NEW}/mapping" \
            || { rm -rf -- "${NEW}"; fail "Could not map the sequences of ${TAXDBNAME}"; }
    fi
    MAPPED="$(awk '$2 != ""' "${NEW}/mapping" | wc -l | tr -d ' ')"
    TOTAL="$(wc -l < "${TAXDBNAME}.lookup" | tr -d ' ')"
    if [ "${MAPPED}" -eq 0 ]; then
        rm -rf -- "${NEW}"
        fail "No sequence of ${TAXDBNAME} could be mapped to a taxon with ${MAPPINGFILE}"
    fi
    echo "Mapped ${MAPPED} of ${TOTAL} sequences of ${TAXDBNAME} to a taxon"
    if [ -e "${TAXDBNAME}_mapping" ] && ! { [ -f "${TAXDBNAME}_mapping" ] && cmp -s "${NEW}/mapping" "${TAXDBNAME}_mapping"; }; then
        echo "Replacing ${TAXDBNAME}_mapping, which was made from other inputs"
    fi
    keepCompanion _mapping
fi

placeCompanions
rm -rf -- "${NEW}"

if [ -n "${REMOVE_TMP}" ]; then
    if [ "${DOWNLOAD_NCBITAXDUMP}" = "1" ]; then
        rm -f -- "${TMP_PATH}/names.dmp" "${TMP_PATH}/nodes.dmp" "${TMP_PATH}/merged.dmp" "${TMP_PATH}/delnodes.dmp"
        rm -f -- "${TMP_PATH}/ncbi_download.complete"
    fi
    if [ "${DOWNLOAD_MAPPING}" = "1" ]; then
        rm -f -- "${TMP_PATH}/taxidmapping" "${TMP_PATH}/mapping_download.complete"
    fi
    rm -f -- "${TMP_PATH}/createtaxdb.sh"
fi
