#!/bin/sh -e
# Fetches one catalogue row of the databases command, builds it into a
# database and attaches its taxonomy. Nothing fetched is ever executed: the
# files are only decompressed and read by the conversion modules.
# $1 catalogue name, $2 output database, $3 run directory.
checkArgs "<selection> <outDB> <tmp>" "- - -" "$@"
SELECTION="$1"
OUTDB="$2"
TMP_PATH="$3"
if pathMissing "${TMP_PATH}"; then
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
PFAM="https://ftp.ebi.ac.uk/pub/databases/Pfam"
GTDB="https://data.gtdb.ecogenomic.org/releases/latest"
SELVANE="https://quelmo.org/selvane"
EGGNOG="http://eggnog5.embl.de/download/eggnog_5.0/per_tax_level"
VOGDB="https://fileshare.lisc.univie.ac.at/vog/latest"
DBCAN="https://bcb.unl.edu/dbCAN2/download/Databases/V9"
SILVA="https://www.arb-silva.de/fileadmin/silva_databases/release_${SILVA_REL}"
RESFINDER_API="https://api.bitbucket.org/2.0/repositories/genomicepidemiology/resfinder_db"
RESFINDER="https://bitbucket.org/genomicepidemiology/resfinder_db"
KALAMARI="https://raw.githubusercontent.com/lskatz/Kalamari/v3.7"
EUTILS="https://eutils.ncbi.nlm.nih.gov/entrez/eutils"
# The taxonomy step downloads the NCBI dump; it follows the same base address.
QUELMO_TAXDUMP_URL="${QUELMO_TAXDUMP_URL:-$(location "${NCBI}/pub/taxonomy/taxdump.tar.gz")}"
export QUELMO_TAXDUMP_URL

chooseTools ARIA

# The input files of the build step are collected in the positional
# parameters (the arguments are saved above): exact paths, no re-parsing.
set --
INPUT_TYPE=""
# Row settings of the build step; never taken from the caller's environment
# (a sed script or pattern from outside must not reach the commands).
TAR2DB_INCLUDE=""
SED_FIX_LOOKUP=""
FASTA_MSA_MSA2PROFILE_PAR=""
case "${SELECTION}" in
"UniRef100" | "UniRef90" | "UniRef50")
    NAME="$(printf '%s' "${SELECTION}" | tr 'U' 'u' | tr 'R' 'r')"
    if pathMissing "${TMP_PATH}/${NAME}.fasta.gz"; then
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
        if pathMissing "${TMP_PATH}/uniprot_${part}.fasta.gz"; then MISSING="yes"; fi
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
    if pathMissing "${TMP_PATH}/nr.gz"; then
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
    if pathMissing "${TMP_PATH}/nt.gz"; then
        date "+%s" > "${TMP_PATH}/version"
        downloadFile "$(location "${NCBI}/blast/db/FASTA/nt.gz")" "${TMP_PATH}/nt.gz"
    fi
    set -- "$@" "${TMP_PATH}/nt.gz"
    INPUT_TYPE="FASTA_LIST"
    ;;
"PDB")
    if pathMissing "${TMP_PATH}/pdb_seqres.txt.gz"; then
        date "+%s" > "${TMP_PATH}/version"
        downloadFile "$(location "https://files.wwpdb.org/pub/pdb/derived_data/pdb_seqres.txt.gz")" \
            "${TMP_PATH}/pdb_seqres.txt.gz"
    fi
    set -- "$@" "${TMP_PATH}/pdb_seqres.txt.gz"
    INPUT_TYPE="FASTA_LIST"
    ;;
"GTDB")
    if pathMissing "${TMP_PATH}/download.done"; then
        downloadFile "$(location "${GTDB}/VERSION.txt")" "${TMP_PATH}/version"
        downloadFile "$(location "${GTDB}/genomic_files_reps/gtdb_proteins_aa_reps.tar.gz")" "${TMP_PATH}/gtdb.tar.gz"
        for t in bac120 ar53; do
            downloadFile "$(location "${GTDB}/${t}_taxonomy.tsv.gz")" "${TMP_PATH}/${t}_taxonomy.tsv.gz"
            gunzip -f -- "${TMP_PATH}/${t}_taxonomy.tsv.gz"
        done
        touch "${TMP_PATH}/download.done"
    fi
    INPUT_TYPE="GTDB"
    ;;
"Selvane")
    if pathMissing "${TMP_PATH}/msa.index"; then
        date "+%s" > "${TMP_PATH}/version"
        downloadFile "$(location "${SELVANE}/selvane.tar.gz")" "${TMP_PATH}/selvane.tar.gz"
        rm -f -- "${TMP_PATH}/selvane.failed"
        # The A3M data file is streamed out of the archive (never unpacked to
        # disk) and split into entries at the secondary-structure lines; the
        # index is written last, so its presence means the split finished.
        { tar -xzOf "${TMP_PATH}/selvane.tar.gz" selvane_a3m.ffdata || : > "${TMP_PATH}/selvane.failed"; } \
            | tr -d '\000' | LC_ALL=C awk -v out="${TMP_PATH}/msa.tmp" -v idx="${TMP_PATH}/msa.index.tmp" '
            function close_entry() {
                if (open) {
                    printf "%c", 0 > out
                    printf "%.0f\t%.0f\t%.0f\n", key, start, len + 1 > idx
                    start += len + 1
                    key++
                    open = 0
                }
            }
            BEGIN { key = 2; start = 0; open = 0; skip = 0; printf "" > out; printf "" > idx }
            skip { skip = 0; next }
            /^>ss_/ { close_entry(); skip = 1; next }
            /^>/ && !open {
                split(substr($0, 2), word, " ")
                printf ">%s\n", word[1] > out
                len = length(word[1]) + 2
                open = 1
                next
            }
            open { printf "%s\n", $0 > out; len += length($0) + 1 }
            END { close_entry() }'
        if [ -e "${TMP_PATH}/selvane.failed" ]; then
            rm -f -- "${TMP_PATH}/selvane.failed" "${TMP_PATH}/msa.tmp" "${TMP_PATH}/msa.index.tmp" "${TMP_PATH}/selvane.tar.gz"
            fail "Could not read selvane_a3m.ffdata from selvane.tar.gz"
        fi
        printf '\013\000\000\000' > "${TMP_PATH}/msa.dbtype"
        mv -f -- "${TMP_PATH}/msa.tmp" "${TMP_PATH}/msa"
        mv -f -- "${TMP_PATH}/msa.index.tmp" "${TMP_PATH}/msa.index"
        rm -f -- "${TMP_PATH}/selvane.tar.gz"
    fi
    INPUT_TYPE="A3M"
    ;;
"Pfam-A.full" | "Pfam-A.seed")
    if pathMissing "${TMP_PATH}/db.msa.gz"; then
        # The version note is kept compressed, as Pfam publishes it.
        downloadFile "$(location "${PFAM}/current_release/Pfam.version.gz")" "${TMP_PATH}/version"
        downloadFile "$(location "${PFAM}/current_release/${SELECTION}.gz")" "${TMP_PATH}/db.msa.gz"
    fi
    INPUT_TYPE="STOCKHOLM_MSA"
    ;;
"Pfam-B")
    if pathMissing "${TMP_PATH}/msa.tar.gz"; then
        downloadFile "$(location "${PFAM}/current_release/Pfam.version.gz")" "${TMP_PATH}/version"
        downloadFile "$(location "${PFAM}/Pfam-B/Pfam-B.tar.gz")" "${TMP_PATH}/msa.tar.gz"
    fi
    INPUT_TYPE="FASTA_MSA"
    ;;
"eggNOG")
    if pathMissing "${TMP_PATH}/download.done"; then
        date "+%s" > "${TMP_PATH}/version"
        for level in 2:bacteria 2157:archea 2759:eukaryota 10239:viruses; do
            downloadFile "$(location "${EGGNOG}/${level%%:*}/${level%%:*}_raw_algs.tar")" "${TMP_PATH}/${level#*:}.tar"
        done
        touch "${TMP_PATH}/download.done"
    fi
    for part in bacteria archea eukaryota viruses; do
        set -- "$@" "${TMP_PATH}/${part}.tar"
    done
    TAR2DB_INCLUDE='\.raw_alg\.faa\.gz$'
    SED_FIX_LOOKUP='s|\.raw_alg\.faa\.gz||g'
    INPUT_TYPE="eggNOG"
    ;;
"VOGDB")
    if pathMissing "${TMP_PATH}/download.done"; then
        downloadFile "$(location "${VOGDB}/vog.version.txt")" "${TMP_PATH}/version"
        downloadFile "$(location "${VOGDB}/vog.raw_algs.tar.gz")" "${TMP_PATH}/vog.tar.gz"
        touch "${TMP_PATH}/download.done"
    fi
    set -- "$@" "${TMP_PATH}/vog.tar.gz"
    TAR2DB_INCLUDE='\.msa$'
    SED_FIX_LOOKUP='s|\.msa||g'
    INPUT_TYPE="eggNOG"
    ;;
"CDD")
    if pathMissing "${TMP_PATH}/msa.tar.gz"; then
        downloadFile "$(location "${NCBI}/pub/mmdb/cdd/cdd.info")" "${TMP_PATH}/version"
        downloadFile "$(location "${NCBI}/pub/mmdb/cdd/fasta.tar.gz")" "${TMP_PATH}/msa.tar.gz"
    fi
    SED_FIX_LOOKUP='s|\.FASTA||g'
    # The first sequence of a CDD alignment is its consensus, not a member.
    FASTA_MSA_MSA2PROFILE_PAR="--skip-query"
    INPUT_TYPE="FASTA_MSA"
    ;;
"Resfinder")
    if pathMissing "${TMP_PATH}/download.done"; then
        downloadFile "$(location "${RESFINDER_API}/commit/master")" "${TMP_PATH}/commit.json"
        # The version note: hash and date of the latest commit.
        tr ',{}' '\n\n\n' < "${TMP_PATH}/commit.json" | awk '
            !hash && match($0, /"hash"[ \t]*:[ \t]*"[^"]*"/) { v = substr($0, RSTART, RLENGTH); sub(/^"hash"[ \t]*:[ \t]*"/, "", v); hash = substr(v, 1, length(v) - 1) }
            !date && match($0, /"date"[ \t]*:[ \t]*"[^"]*"/) { v = substr($0, RSTART, RLENGTH); sub(/^"date"[ \t]*:[ \t]*"/, "", v); date = substr(v, 1, length(v) - 1) }
            END { print hash "\t" date }' > "${TMP_PATH}/version"
        rm -f -- "${TMP_PATH}/commit.json"
        downloadFile "$(location "${RESFINDER}/get/master.tar.gz")" "${TMP_PATH}/master.tar.gz"
        # GNU tar keeps every member inside TMP/fsa (it refuses ../ and
        # absolute names, and writes nothing through a member's symbolic
        # link); only regular .fsa files are taken from there.
        rm -rf -- "${TMP_PATH}/fsa"
        mkdir -p -- "${TMP_PATH}/fsa"
        tar -xzf "${TMP_PATH}/master.tar.gz" -C "${TMP_PATH}/fsa" --strip-components=1 \
            --no-same-owner --no-same-permissions \
            || { rm -rf -- "${TMP_PATH}/fsa" "${TMP_PATH}/master.tar.gz"; fail "Could not unpack master.tar.gz"; }
        find "${TMP_PATH}/fsa" -maxdepth 1 -type f -name '*.fsa' -exec mv -f -- {} "${TMP_PATH}/" \;
        rm -rf -- "${TMP_PATH}/fsa" "${TMP_PATH}/master.tar.gz"
        touch "${TMP_PATH}/download.done"
    fi
    INPUT_TYPE="FSA"
    ;;
"dbCAN2")
    if pathMissing "${TMP_PATH}/download.done"; then
        printf '9 %s\n' "$(date "+%s")" > "${TMP_PATH}/version"
        downloadFile "$(location "${DBCAN}/dbCAN-fam-aln-V9.tar.gz")" "${TMP_PATH}/msa.tar.gz"
        touch "${TMP_PATH}/download.done"
    fi
    SED_FIX_LOOKUP='s|\.aln||g'
    INPUT_TYPE="FASTA_MSA"
    ;;
"SILVA")
    if pathMissing "${TMP_PATH}/download.done"; then
        downloadFile "$(location "${SILVA}/README.txt")" "${TMP_PATH}/version"
        downloadFile "$(location "${SILVA}/Exports/SILVA_${SILVA_REL}_SSURef_NR99_tax_silva.fasta.gz")" \
            "${TMP_PATH}/silva.fasta.gz"
        downloadFile "$(location "${SILVA}/Exports/taxonomy/tax_slv_ssu_${SILVA_REL}.txt.gz")" "${TMP_PATH}/silva_tax.txt.gz"
        gunzip -f -- "${TMP_PATH}/silva_tax.txt.gz"
        downloadFile "$(location "${SILVA}/Exports/taxonomy/tax_slv_ssu_${SILVA_REL}.acc_taxid.gz")" \
            "${TMP_PATH}/silva.acc_taxid.gz"
        gunzip -f -- "${TMP_PATH}/silva.acc_taxid.gz"
        touch "${TMP_PATH}/download.done"
    fi
    set -- "$@" "${TMP_PATH}/silva.fasta.gz"
    INPUT_TYPE="FASTA_LIST"
    ;;
"Kalamari")
    if pathMissing "${TMP_PATH}/kalamari.tsv"; then
        printf '3.7 %s\n' "$(date "+%s")" > "${TMP_PATH}/version"
        downloadFile "$(location "${KALAMARI}/src/chromosomes.tsv")" "${TMP_PATH}/kalamari.tsv"
    fi
    if pathMissing "${TMP_PATH}/kalamari.fasta"; then
        ACCESSIONS="$(awk -F '\t' '$1 != "scientificName" && $2 !~ /^XXX/ && $2 != "" { printf "%s%s", sep, $2; sep = "," }' \
            "${TMP_PATH}/kalamari.tsv")"
        # The list goes into a web address: only accession characters.
        case "${ACCESSIONS}" in
        "" | *[!A-Za-z0-9_.,]*) fail "kalamari.tsv holds no accessions or unexpected characters in them" ;;
        esac
        chooseTools
        downloadFile "$(location "${EUTILS}/efetch.fcgi?db=nuccore&id=${ACCESSIONS}&rettype=fasta&retmode=text")" \
            "${TMP_PATH}/kalamari.fasta.tmp"
        chooseTools ARIA
        if grep -q '<!DOCTYPE' "${TMP_PATH}/kalamari.fasta.tmp"; then
            rm -f -- "${TMP_PATH}/kalamari.fasta.tmp"
            fail "Could not download genomes from NCBI. Please try again later."
        fi
        # Each header gets the taxon of its accession (version stripped) as
        # " TaxID=<id> ", which the taxonomy step reads.
        awk 'FNR == NR {
                 split($0, f, "\t"); acc = f[2]; sub(/\..*/, "", acc); taxon[acc] = f[3]; next
             }
             /^>/ {
                 acc = substr($0, 2); sub(/[ \t].*/, "", acc); sub(/\..*/, "", acc)
                 print $0 " TaxID=" taxon[acc] " "; next
             }
             { print }' "${TMP_PATH}/kalamari.tsv" "${TMP_PATH}/kalamari.fasta.tmp" > "${TMP_PATH}/kalamari.fasta.part"
        mv -f -- "${TMP_PATH}/kalamari.fasta.part" "${TMP_PATH}/kalamari.fasta"
        rm -f -- "${TMP_PATH}/kalamari.fasta.tmp"
    fi
    set -- "$@" "${TMP_PATH}/kalamari.fasta"
    INPUT_TYPE="FASTA_LIST"
    ;;
*)
    fail "Unknown database ${SELECTION}"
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

# buildStep MESSAGE COMMAND...: a failed step leaves no partial database.
buildStep() {
    MESSAGE="$1"
    shift
    "$@" || { removeBuild; fail "${MESSAGE}"; }
}

# fixLookup SED-SCRIPT FILE: rewrites the names of a lookup file.
fixLookup() {
    sed -e "$1" -- "$2" > "$2.tmp"
    mv -f -- "$2.tmp" "$2"
}

removeTmpDb() {
    if [ -n "${REMOVE_TMP}" ]; then
        # shellcheck disable=SC2086
        "${QUELMO}" rmdb "$1" ${VERB_PAR} || fail "rmdb died"
    fi
}

# writeDumpRoot DIR: the start of a taxonomy in the NCBI dump layout.
writeDumpRoot() {
    mkdir -p -- "$1"
    printf '1\t|\t1\t|\tno rank\t|\t-\t|\n' > "$1/nodes.dmp"
    printf '1\t|\troot\t|\t-\t|\tscientific name\t|\n' > "$1/names.dmp"
    : > "$1/merged.dmp"
    : > "$1/delnodes.dmp"
}

# placedByThisRun: OUTDB is the database this run directory (named by the
# selection, the output and the options) placed there: a rerun then rebuilds
# nothing. A database another selection left under that name is replaced,
# not passed off as this one.
STAMP="${TMP_PATH}/placed.index.cksum"
placedByThisRun() {
    [ -f "${OUTDB}.dbtype" ] && [ -f "${STAMP}" ] && [ "$(cksum < "${OUTDB}.index")" = "$(cat "${STAMP}")" ]
}

if ! placedByThisRun; then
    if notExists "${BUILD}.dbtype"; then
        MSA="${TMP_PATH}/msa"
        # shellcheck disable=SC2086
        case "${INPUT_TYPE}" in
        FASTA_LIST)
            buildStep "createdb died" "${QUELMO}" createdb "$@" "${BUILD}" ${COMP_PAR}
            rm -f -- "$@"
            ;;
        FSA)
            buildStep "createdb died" "${QUELMO}" createdb "${TMP_PATH}"/*.fsa "${BUILD}" ${COMP_PAR}
            rm -f -- "${TMP_PATH}"/*.fsa
            ;;
        A3M)
            buildStep "msa2profile died" "${QUELMO}" msa2profile "${MSA}" "${BUILD}" --match-mode 1 --match-ratio 0.5 \
                --msa-type 1 ${THREADS_PAR}
            ;;
        STOCKHOLM_MSA)
            buildStep "convertmsa died" "${QUELMO}" convertmsa "${TMP_PATH}/db.msa.gz" "${MSA}" ${VERB_PAR}
            rm -f -- "${TMP_PATH}/db.msa.gz"
            buildStep "msa2profile died" "${QUELMO}" msa2profile "${MSA}" "${BUILD}" --match-mode 1 --match-ratio 0.5 \
                ${THREADS_PAR}
            removeTmpDb "${MSA}"
            ;;
        FASTA_MSA)
            buildStep "tar2db died" "${QUELMO}" tar2db "${TMP_PATH}/msa.tar.gz" "${MSA}" --output-dbtype 11 ${THREADS_PAR}
            if [ -n "${SED_FIX_LOOKUP}" ]; then fixLookup "${SED_FIX_LOOKUP}" "${MSA}.lookup"; fi
            rm -f -- "${TMP_PATH}/msa.tar.gz"
            buildStep "msa2profile died" "${QUELMO}" msa2profile "${MSA}" "${BUILD}" --match-mode 1 --match-ratio 0.5 \
                ${FASTA_MSA_MSA2PROFILE_PAR} ${THREADS_PAR}
            removeTmpDb "${MSA}"
            ;;
        eggNOG)
            buildStep "tar2db died" "${QUELMO}" tar2db "$@" "${MSA}" --output-dbtype 11 --tar-include "${TAR2DB_INCLUDE}" \
                ${THREADS_PAR}
            if [ -n "${SED_FIX_LOOKUP}" ]; then fixLookup "${SED_FIX_LOOKUP}" "${MSA}.lookup"; fi
            fixLookup 's|\.raw_alg\.faa\.gz||g' "${MSA}.lookup"
            buildStep "msa2profile died" "${QUELMO}" msa2profile "${MSA}" "${BUILD}" --match-mode 1 --match-ratio 0.5 \
                ${THREADS_PAR}
            # The archives go only now: download.done keeps them from being
            # fetched again, so a failed profile step must find them on rerun.
            rm -f -- "$@"
            mv -f -- "${MSA}.lookup" "${BUILD}.lookup"
            mv -f -- "${MSA}.source" "${BUILD}.source"
            removeTmpDb "${MSA}"
            ;;
        GTDB)
            buildStep "tar2db died" "${QUELMO}" tar2db "${TMP_PATH}/gtdb.tar.gz" "${TMP_PATH}/tardb" --tar-include 'faa.gz$' \
                ${THREADS_PAR}
            fixLookup 's|_protein\.faa\.gz||g' "${TMP_PATH}/tardb.lookup"
            buildStep "createdb died" "${QUELMO}" createdb "${TMP_PATH}/tardb" "${BUILD}" ${COMP_PAR}
            removeTmpDb "${TMP_PATH}/tardb"
            ;;
        esac
    fi

    if [ -n "${TAXONOMY}" ] && pathMissing "${BUILD}.taxonomy.done"; then
        TAXDIR="${TMP_PATH}/taxonomy"
        if [ "${SELECTION}" = "SILVA" ]; then
            # silva_tax.txt: path of names ending in ";", taxon id, rank. A
            # taxon's parent is the taxon of its path without the last name.
            writeDumpRoot "${TAXDIR}"
            awk -F '\t' -v nodes="${TAXDIR}/nodes.dmp" -v names="${TAXDIR}/names.dmp" '
                FNR == NR { id[$1] = $2; next }
                {
                    parentPath = $1; sub(/[^;]*;$/, "", parentPath)
                    parent = (parentPath != "" && parentPath in id) ? id[parentPath] : 1
                    name = $1; sub(/;$/, "", name); sub(/.*;/, "", name)
                    rank = ($3 == "domain") ? "superkingdom" : $3
                    printf "%s\t|\t%s\t|\t%s\t|\t-\t|\n", $2, parent, rank >> nodes
                    printf "%s\t|\t%s\t|\t-\t|\tscientific name\t|\n", $2, name >> names
                }' "${TMP_PATH}/silva_tax.txt" "${TMP_PATH}/silva_tax.txt"
            # shellcheck disable=SC2086
            "${QUELMO}" createtaxdb "${BUILD}" "${TMP_PATH}/taxdb" --ncbi-tax-dump "${TAXDIR}" \
                --tax-mapping-file "${TMP_PATH}/silva.acc_taxid" ${THREADS_PAR}
        elif [ "${SELECTION}" = "GTDB" ]; then
            # Each rank token (d__Bacteria, p__..., s__...) gets an id in the
            # order of first appearance, bacteria first; a genome maps to the
            # id of its last token.
            writeDumpRoot "${TAXDIR}"
            awk -F '[\t;]' -v nodes="${TAXDIR}/nodes.dmp" -v names="${TAXDIR}/names.dmp" \
                -v mapping="${TAXDIR}/mapping_genomes" '
                BEGIN {
                    next_id = 2
                    split("d superkingdom p phylum c class o order f family g genus s species", r, " ")
                    for (i = 1; i < 14; i += 2) { rank[r[i]] = r[i + 1] }
                }
                {
                    parent = 1
                    for (i = 2; i <= NF; i++) {
                        if ($i == "") { continue }
                        if (!($i in id)) {
                            id[$i] = next_id++
                            letter = substr($i, 1, 1)
                            name = substr($i, 4); gsub(/_/, " ", name)
                            printf "%s\t|\t%s\t|\t%s\t|\t-\t|\n", id[$i], parent, \
                                ((letter in rank) ? rank[letter] : "no rank") >> nodes
                            printf "%s\t|\t%s\t|\t-\t|\tscientific name\t|\n", id[$i], name >> names
                        }
                        parent = id[$i]
                    }
                    print $1 "\t" parent > mapping
                }' "${TMP_PATH}/bac120_taxonomy.tsv" "${TMP_PATH}/ar53_taxonomy.tsv"
            # shellcheck disable=SC2086
            "${QUELMO}" createtaxdb "${BUILD}" "${TMP_PATH}/taxdb" --ncbi-tax-dump "${TAXDIR}" \
                --tax-mapping-file "${TAXDIR}/mapping_genomes" --tax-mapping-mode 1 ${THREADS_PAR} \
                || fail "createtaxdb died"
            if [ -n "${REMOVE_TMP}" ]; then
                rm -f -- "${TAXDIR}/nodes.dmp" "${TAXDIR}/names.dmp" "${TAXDIR}/merged.dmp" "${TAXDIR}/delnodes.dmp" \
                    "${TAXDIR}/mapping_genomes" "${TMP_PATH}/bac120_taxonomy.tsv" "${TMP_PATH}/ar53_taxonomy.tsv"
                rm -rf -- "${TMP_PATH}/taxdb" "${TAXDIR}"
            fi
        elif [ "${SELECTION}" = "NR" ]; then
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
    cksum < "${OUTDB}.index" > "${STAMP}"
    # The note of the release just placed, not one an earlier database
    # left (a run whose downloads were all present already has none).
    if [ -e "${TMP_PATH}/version" ]; then
        mv -f -- "${TMP_PATH}/version" "${OUTDB}.version"
    fi
fi

if [ -n "${REMOVE_TMP}" ]; then
    rm -rf -- "${TMP_PATH}/build" "${TMP_PATH}/taxonomy" "${TMP_PATH}/taxdb"
    # Without its stamp a rerun builds the database again.
    rm -f -- "${TMP_PATH}/download.sh" "${STAMP}"
fi
