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
hasCommand cmp

chooseTools ARIA

# A dump directory or a mapping file named on the command line is read on
# every run, so that a rerun with other inputs rebuilds what they give (and
# leaves the files untouched when nothing changed); downloaded inputs are used
# only for what is missing.
if [ "${DOWNLOAD_NCBITAXDUMP}" = "0" ] \
    || { [ "${DBMODE}" = "1" ] && pathMissing "${TAXDBNAME}_taxonomy"; } \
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
    # Reading the dump checks it line by line, also before its files are
    # copied: a file that is no dump (or a link to one) is refused.
    # shellcheck disable=SC2086
    "${QUELMO}" createbintaxonomy "${NCBITAXINFO}/names.dmp" "${NCBITAXINFO}/nodes.dmp" "${NCBITAXINFO}/merged.dmp" \
        "${TMP_PATH}/taxonomy.new" ${VERBOSITY_PAR} \
        || fail "createbintaxonomy failed"
    if [ "${DBMODE}" = "1" ]; then
        if [ -f "${TAXDBNAME}_taxonomy" ] && cmp -s "${TMP_PATH}/taxonomy.new" "${TAXDBNAME}_taxonomy"; then
            rm -f -- "${TMP_PATH}/taxonomy.new"
        else
            placeOutput "${TMP_PATH}/taxonomy.new" "${TAXDBNAME}_taxonomy"
        fi
    else
        rm -f -- "${TMP_PATH}/taxonomy.new"
        cp -f -- "${NCBITAXINFO}/names.dmp" "${TAXDBNAME}_names.dmp"
        cp -f -- "${NCBITAXINFO}/nodes.dmp" "${TAXDBNAME}_nodes.dmp"
        cp -f -- "${NCBITAXINFO}/merged.dmp" "${TAXDBNAME}_merged.dmp"
        cp -f -- "${NCBITAXINFO}/delnodes.dmp" "${TAXDBNAME}_delnodes.dmp"
    fi
fi

if [ "${DOWNLOAD_MAPPING}" = "0" ] || pathMissing "${TAXDBNAME}_mapping"; then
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
    [ -f "${MAPPINGFILE}" ] || fail "Mapping file ${MAPPINGFILE} not found"
    # Written to a temporary name first, so an interrupted run leaves no
    # mapping that a rerun would take as finished. Every .lookup line must be
    # key, accession and file number, and every taxon written a number: a
    # file that is no lookup or mapping is refused, not mapped to nothing.
    # Files are told apart by name, so an empty one shifts no roles. A mapping
    # file with Windows line ends (CR LF) reads as with line feeds alone.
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
            "${MAPPINGFILE}" "${TAXDBNAME}.lookup" > "${TAXDBNAME}_mapping.tmp" \
            || { rm -f -- "${TAXDBNAME}_mapping.tmp"; fail "Could not map the sequences of ${TAXDBNAME}"; }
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
            "${MAPPINGFILE}" "${TAXDBNAME}.source" "${TAXDBNAME}.lookup" > "${TAXDBNAME}_mapping.tmp" \
            || { rm -f -- "${TAXDBNAME}_mapping.tmp"; fail "Could not map the sequences of ${TAXDBNAME}"; }
    fi
    MAPPED="$(awk '$2 != ""' "${TAXDBNAME}_mapping.tmp" | wc -l | tr -d ' ')"
    TOTAL="$(wc -l < "${TAXDBNAME}.lookup" | tr -d ' ')"
    if [ "${MAPPED}" -eq 0 ]; then
        rm -f -- "${TAXDBNAME}_mapping.tmp"
        fail "No sequence of ${TAXDBNAME} could be mapped to a taxon with ${MAPPINGFILE}"
    fi
    echo "Mapped ${MAPPED} of ${TOTAL} sequences of ${TAXDBNAME} to a taxon"
    if [ -f "${TAXDBNAME}_mapping" ] && cmp -s "${TAXDBNAME}_mapping.tmp" "${TAXDBNAME}_mapping"; then
        rm -f -- "${TAXDBNAME}_mapping.tmp"
    else
        if [ -e "${TAXDBNAME}_mapping" ]; then
            echo "Replacing ${TAXDBNAME}_mapping, which was made from other inputs"
        fi
        mv -f -- "${TAXDBNAME}_mapping.tmp" "${TAXDBNAME}_mapping"
    fi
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
