#!/bin/sh -e
# Fetches one catalogue row of the databases command, builds it into a
# database and attaches its taxonomy. Nothing fetched is ever executed: the
# files are only decompressed and read by the conversion modules.
# $1 catalogue name, $2 output database, $3 run directory.
fail() {
    echo "Error: $1"
    exit 1
}

notExists() {
    [ ! -e "$1" ]
}

hasCommand() {
    command -v "$1" >/dev/null 2>&1
}

if [ "$#" -ne 3 ]; then
    echo "Please provide <selection> <outDB> <tmp>"
    exit 1
fi
SELECTION="$1"
OUTDB="$2"
TMP_PATH="$3"
if notExists "${TMP_PATH}"; then
    echo "tmp directory ${TMP_PATH} not found!"
    mkdir -p -- "${TMP_PATH}"
fi

# Download locations are the public distribution points; with
# QUELMO_DATABASES_BASE_URL set, every file comes from that address instead,
# under the same path as on its home server (the layout of a mirror).
location() {
    if [ -n "${QUELMO_DATABASES_BASE_URL}" ]; then
        printf '%s/%s\n' "${QUELMO_DATABASES_BASE_URL%/}" "${1#*://*/}"
    else
        printf '%s\n' "$1"
    fi
}
UNIPROT="https://ftp.uniprot.org/pub/databases/uniprot"
NCBI="https://ftp.ncbi.nlm.nih.gov"
# The taxonomy step downloads the NCBI dump; it follows the same base address.
QUELMO_TAXDUMP_URL="${QUELMO_TAXDUMP_URL:-$(location "${NCBI}/pub/taxonomy/taxdump.tar.gz")}"
export QUELMO_TAXDUMP_URL

STRATEGY=""
if hasCommand aria2c; then STRATEGY="$STRATEGY ARIA"; fi
if hasCommand curl; then STRATEGY="$STRATEGY CURL"; fi
if hasCommand wget; then STRATEGY="$STRATEGY WGET"; fi
if [ "$STRATEGY" = "" ]; then
    fail "No download tool found in PATH. Please install aria2c, curl or wget."
fi

# A gzip file must be complete: a cut transfer (or a server that sent a short
# file) is thrown away instead of being converted.
isComplete() {
    case "$1" in
    *.gz) gunzip -t -- "$2" 2>/dev/null ;;
    *) return 0 ;;
    esac
}

downloadFile() {
    URL="$1"
    OUTPUT="$2"
    set +e
    for i in $STRATEGY; do
        case "$i" in
        ARIA)
            TEMP="${OUTPUT}.aria2"
            aria2c -c --max-connection-per-server="$ARIA_NUM_CONN" --allow-overwrite=true \
                -o "$(basename -- "${TEMP}")" -d "$(dirname -- "${TEMP}")" "$URL"
            ;;
        CURL)
            TEMP="${OUTPUT}.curl"
            curl -f -L -C - -o "${TEMP}" "$URL"
            ;;
        WGET)
            TEMP="${OUTPUT}.wget"
            wget -c -O "${TEMP}" "$URL"
            ;;
        esac
        if [ "$?" -eq 0 ] && isComplete "${OUTPUT}" "${TEMP}"; then
            set -e
            mv -f -- "${TEMP}" "${OUTPUT}"
            return 0
        fi
        # A damaged partial file must not be resumed by the next tool.
        if [ -e "${TEMP}" ] && ! isComplete "${OUTPUT}" "${TEMP}"; then
            rm -f -- "${TEMP}"
        fi
    done
    set -e
    fail "Could not download $URL to $OUTPUT"
}

# The input files of the build step are collected in the positional
# parameters (the arguments are saved above): exact paths, no re-parsing.
set --
INPUT_TYPE=""
case "${SELECTION}" in
"UniRef100" | "UniRef90" | "UniRef50")
    NAME="$(printf '%s' "${SELECTION}" | tr 'U' 'u' | tr 'R' 'r')"
    if notExists "${TMP_PATH}/${NAME}.fasta.gz"; then
        downloadFile "$(location "${UNIPROT}/uniref/${NAME}/${NAME}.release_note")" "${TMP_PATH}/version"
        downloadFile "$(location "${UNIPROT}/uniref/${NAME}/${NAME}.fasta.gz")" "${TMP_PATH}/${NAME}.fasta.gz"
    fi
    set -- "$@" "${TMP_PATH}/${NAME}.fasta.gz"
    INPUT_TYPE="FASTA_LIST"
    ;;
"UniProtKB" | "UniProtKB/TrEMBL" | "UniProtKB/Swiss-Prot")
    KB="${UNIPROT}/current_release/knowledgebase/complete"
    case "${SELECTION}" in
    "UniProtKB") PARTS="sprot trembl" ;;
    "UniProtKB/TrEMBL") PARTS="trembl" ;;
    *) PARTS="sprot" ;;
    esac
    MISSING=""
    for part in $PARTS; do
        if notExists "${TMP_PATH}/uniprot_${part}.fasta.gz"; then MISSING="yes"; fi
    done
    if [ -n "${MISSING}" ]; then
        downloadFile "$(location "${KB}/reldate.txt")" "${TMP_PATH}/version"
        for part in $PARTS; do
            downloadFile "$(location "${KB}/uniprot_${part}.fasta.gz")" "${TMP_PATH}/uniprot_${part}.fasta.gz"
        done
    fi
    for part in $PARTS; do
        set -- "$@" "${TMP_PATH}/uniprot_${part}.fasta.gz"
    done
    INPUT_TYPE="FASTA_LIST"
    ;;
"NR")
    # nr.gz comes last: its presence means the whole row was fetched.
    if notExists "${TMP_PATH}/nr.gz"; then
        date "+%s" > "${TMP_PATH}/version"
        for a in prot pdb; do
            downloadFile "$(location "${NCBI}/pub/taxonomy/accession2taxid/${a}.accession2taxid.gz")" \
                "${TMP_PATH}/${a}.accession2taxid.gz"
            gunzip -f -- "${TMP_PATH}/${a}.accession2taxid.gz"
        done
        downloadFile "$(location "${NCBI}/blast/db/FASTA/nr.gz")" "${TMP_PATH}/nr.gz"
    fi
    set -- "$@" "${TMP_PATH}/nr.gz"
    INPUT_TYPE="FASTA_LIST"
    ;;
"NT")
    if notExists "${TMP_PATH}/nt.gz"; then
        date "+%s" > "${TMP_PATH}/version"
        downloadFile "$(location "${NCBI}/blast/db/FASTA/nt.gz")" "${TMP_PATH}/nt.gz"
    fi
    set -- "$@" "${TMP_PATH}/nt.gz"
    INPUT_TYPE="FASTA_LIST"
    ;;
"PDB")
    if notExists "${TMP_PATH}/pdb_seqres.txt.gz"; then
        date "+%s" > "${TMP_PATH}/version"
        downloadFile "$(location "https://files.wwpdb.org/pub/pdb/derived_data/pdb_seqres.txt.gz")" \
            "${TMP_PATH}/pdb_seqres.txt.gz"
    fi
    set -- "$@" "${TMP_PATH}/pdb_seqres.txt.gz"
    INPUT_TYPE="FASTA_LIST"
    ;;
*)
    fail "Downloading ${SELECTION} is not available yet"
    ;;
esac

# The database is built under the run directory and moved to OUTDB only when
# every step succeeded, so an interrupted or failed run never leaves a
# database that looks finished.
BUILD="${TMP_PATH}/build/db"
mkdir -p -- "${TMP_PATH}/build"
removeBuild() {
    rm -f -- "${BUILD}" "${BUILD}".* "${BUILD}"_*
}

if notExists "${OUTDB}.dbtype"; then
    if notExists "${BUILD}.dbtype"; then
        case "${INPUT_TYPE}" in
        FASTA_LIST)
            # shellcheck disable=SC2086
            "${QUELMO}" createdb "$@" "${BUILD}" ${COMP_PAR} || { removeBuild; fail "createdb died"; }
            rm -f -- "$@"
            ;;
        esac
    fi

    if [ -n "${TAXONOMY}" ] && notExists "${BUILD}.taxonomy.done"; then
        if [ "${SELECTION}" = "NR" ]; then
            # An empty mapping makes createtaxdb build only the taxonomy that
            # nrtotaxmapping needs; the real mapping replaces it.
            : > "${BUILD}_mapping"
            # shellcheck disable=SC2086
            "${QUELMO}" createtaxdb "${BUILD}" "${TMP_PATH}/taxonomy" ${THREADS_PAR} || fail "createtaxdb died"
            # shellcheck disable=SC2086
            "${QUELMO}" nrtotaxmapping "${TMP_PATH}/pdb.accession2taxid" "${TMP_PATH}/prot.accession2taxid" \
                "${BUILD}" "${BUILD}_mapping.tmp" ${THREADS_PAR} || fail "nrtotaxmapping died"
            mv -f -- "${BUILD}_mapping.tmp" "${BUILD}_mapping"
            rm -f -- "${TMP_PATH}/pdb.accession2taxid" "${TMP_PATH}/prot.accession2taxid"
        else
            # shellcheck disable=SC2086
            "${QUELMO}" prefixid "${BUILD}_h" "${TMP_PATH}/header_pref.tsv" --tsv ${THREADS_PAR} \
                || fail "prefixid died"
            awk '{ id = ""
                   if (match($0, / OX=[0-9]+ /)) { id = substr($0, RSTART + 4, RLENGTH - 5) }
                   else if (match($0, / TaxID=[0-9]+ /)) { id = substr($0, RSTART + 7, RLENGTH - 8) }
                   print $1 "\t" id }' "${TMP_PATH}/header_pref.tsv" \
                | LC_ALL=C sort -n > "${BUILD}_mapping"
            rm -f -- "${TMP_PATH}/header_pref.tsv"
            # The mapping exists, so createtaxdb only adds the taxonomy.
            # shellcheck disable=SC2086
            "${QUELMO}" createtaxdb "${BUILD}" "${TMP_PATH}/taxonomy" ${THREADS_PAR} || fail "createtaxdb died"
        fi
        # Marks the step as done beside (not inside) the database's files.
        touch "${BUILD}.taxonomy.done"
    fi

    # The .dbtype goes last: it is what marks the database as present.
    for f in "${BUILD}"*; do
        case "$f" in
        "${BUILD}.dbtype" | "${BUILD}.taxonomy.done") ;;
        *) mv -f -- "$f" "${OUTDB}${f#"${BUILD}"}" ;;
        esac
    done
    mv -f -- "${BUILD}.dbtype" "${OUTDB}.dbtype"
    rm -f -- "${BUILD}.taxonomy.done"
fi

if notExists "${OUTDB}.version"; then
    mv -f -- "${TMP_PATH}/version" "${OUTDB}.version"
fi

if [ -n "${REMOVE_TMP}" ]; then
    rm -rf -- "${TMP_PATH}/build" "${TMP_PATH}/taxonomy"
    rm -f -- "${TMP_PATH}/download.sh"
fi
