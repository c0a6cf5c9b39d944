#!/bin/sh -e
# Gives a sequence database its taxonomy: the binary taxonomy (or copies of the
# NCBI dump files) and the key-to-taxon mapping. Downloads what the caller did
# not provide, each once (markers), and checks the dump against NCBI's md5.
# $1 sequence database, $2 temporary directory.
set -f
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

chooseTools ARIA

if { [ "${DBMODE}" = "1" ] && pathMissing "${TAXDBNAME}_taxonomy"; } \
    || { [ "${DBMODE}" = "0" ] && { pathMissing "${TAXDBNAME}_names.dmp" || pathMissing "${TAXDBNAME}_nodes.dmp" || pathMissing "${TAXDBNAME}_merged.dmp"; }; }; then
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
    if [ "${DBMODE}" = "1" ]; then
        # shellcheck disable=SC2086
        "${QUELMO}" createbintaxonomy "${NCBITAXINFO}/names.dmp" "${NCBITAXINFO}/nodes.dmp" "${NCBITAXINFO}/merged.dmp" \
            "${TAXDBNAME}_taxonomy" ${VERBOSITY_PAR} \
            || fail "createbintaxonomy failed"
    else
        cp -f -- "${NCBITAXINFO}/names.dmp" "${TAXDBNAME}_names.dmp"
        cp -f -- "${NCBITAXINFO}/nodes.dmp" "${TAXDBNAME}_nodes.dmp"
        cp -f -- "${NCBITAXINFO}/merged.dmp" "${TAXDBNAME}_merged.dmp"
        cp -f -- "${NCBITAXINFO}/delnodes.dmp" "${TAXDBNAME}_delnodes.dmp"
    fi
fi

if pathMissing "${TAXDBNAME}_mapping"; then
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
    # Written to a temporary name first, so an interrupted run leaves no
    # mapping that a rerun would take as finished.
    if [ "${MAPPINGMODE}" = "0" ]; then
        awk 'NR == FNR { f[$1] = $2; next } $2 in f { print $1 "\t" f[$2] }' \
            "${MAPPINGFILE}" "${TAXDBNAME}.lookup" > "${TAXDBNAME}_mapping.tmp"
    else
        awk 'FILENAME == ARGV[1] { f[$1] = $2; next } FILENAME == ARGV[2] { s[$1] = $2; next } { print $1 "\t" f[s[$3]] }' \
            "${MAPPINGFILE}" "${TAXDBNAME}.source" "${TAXDBNAME}.lookup" > "${TAXDBNAME}_mapping.tmp"
    fi
    mv -f -- "${TAXDBNAME}_mapping.tmp" "${TAXDBNAME}_mapping"
fi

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
