# Functions every workflow script may use. The program writes this text into
# each script right after its first line, so a script in a run directory
# stands alone. Only definitions here: nothing runs before the script's own
# first command. Names of the helpers' own variables start with their
# function's theme (ARGS_, DL_) so they do not clash with a script's.

fail() {
    echo "Error: $1"
    exit 1
}

# dbDone NAME: the database NAME is finished: its type, index and data files
# are there and no mark says that its replacement (or its header database's)
# stopped half way. A kill while a step put its output in place, or while
# rmdb removed it, leaves something else.
dbDone() {
    [ -f "$1.dbtype" ] && [ -f "$1.index" ] && { [ -e "$1" ] || [ -e "$1.0" ]; } &&
        [ ! -e "$1.unfinished.replacing" ] && [ ! -e "$1_h.unfinished.replacing" ]
}

# notExists OUTPUT...: the step that writes these outputs still has to run:
# one of them is missing, or (a database, named by its .dbtype) not finished.
# A step is done only with all of its outputs: a kill between two of them
# leaves the first one finished.
notExists() {
    for NE_OUTPUT in "$@"; do
        case "${NE_OUTPUT}" in
        *.dbtype) dbDone "${NE_OUTPUT%.dbtype}" || return 0 ;;
        # A table the database writer put in place carries its mark until
        # the step is over.
        *) [ -f "${NE_OUTPUT}" ] && [ ! -e "${NE_OUTPUT}.unfinished.replacing" ] || return 0 ;;
        esac
    done
    return 1
}

# Any kind of path (a directory, a marker, a link).
pathMissing() {
    [ ! -e "$1" ]
}

# The command may hold the locks (DST.lock, as modules take them) of the flat
# outputs its script places, for the whole run: LOCKED_OUTPUTS names them one
# a line for the process LOCKED_OUTPUTS_PID (the script it became; a script
# the run starts holds none).

# heldLock DST: this script holds DST's lock.
heldLock() {
    [ "${LOCKED_OUTPUTS_PID:-}" = "$$" ] &&
        printf '%s\n' "${LOCKED_OUTPUTS:-}" | HL_NAME="$1" awk '$0 == ENVIRON["HL_NAME"] { found = 1 } END { exit !found }'
}

# unlockOutput DST: DST.lock goes, a held one while still held (as modules
# do) and never again: the name may then be another run's lock. Kept beside
# a staged DST.unfinished, which it marks as a killed run's.
unlockOutput() {
    if { [ -e "$1.unfinished" ] || [ -L "$1.unfinished" ]; }; then
        return 0
    fi
    if heldLock "$1"; then
        LOCKED_OUTPUTS="$(printf '%s\n' "${LOCKED_OUTPUTS}" | UO_NAME="$1" awk '$0 != ENVIRON["UO_NAME"]')"
    elif [ "${LOCKED_OUTPUTS_PID:-}" = "$$" ]; then
        return 0
    fi
    rm -f -- "$1.lock"
}

# releaseOutputs: at the script's end, the held locks it did not release;
# not after a stop among the renames of a set: they mark the mix.
releaseOutputs() {
    [ "${LOCKED_OUTPUTS_PID:-}" = "$$" ] && [ -z "${PO_RENAMING:-}" ] || return 0
    printf '%s\n' "${LOCKED_OUTPUTS:-}" | while IFS= read -r RO_OUTPUT; do
        if [ -n "${RO_OUTPUT}" ] && [ ! -e "${RO_OUTPUT}.unfinished" ] && [ ! -L "${RO_OUTPUT}.unfinished" ]; then
            rm -f -- "${RO_OUTPUT}.lock"
        fi
    done
    LOCKED_OUTPUTS=""
}

# checkFlatOutput DST: before the first step, a flat output that is a
# directory is refused, and so is a file of the user's under its staging name
# DST.unfinished (a run killed while placing DST left DST.lock beside its own).
# Held locks are released at the script's end from here on.
checkFlatOutput() {
    if [ "${LOCKED_OUTPUTS_PID:-}" = "$$" ]; then
        trap releaseOutputs EXIT
    fi
    if [ -d "$1" ]; then
        fail "Output $1 is a directory; choose another output name"
    fi
    # An output written through (a link, a device) is staged nowhere.
    if writtenThrough "$1"; then
        return 0
    fi
    if [ -d "$1.unfinished" ] || { { [ -e "$1.unfinished" ] || [ -L "$1.unfinished" ]; } && [ ! -e "$1.lock" ]; }; then
        fail "Output $1 is built under the name $1.unfinished and would overwrite it; remove it or choose another output name"
    fi
}

# writtenThrough DST: an output that is a link, a device or a FIFO is written
# through instead of being replaced.
writtenThrough() {
    [ -L "$1" ] || { [ -e "$1" ] && [ ! -f "$1" ]; }
}

# stageOutput SRC DST: the finished SRC as DST.unfinished beside DST (a hard
# link, a copy when SRC is on another file system), under DST.lock (held,
# or made to mark the staged file as a run's); SRC stays. Fails with both
# removed. DST passed checkFlatOutput.
stageOutput() {
    { { heldLock "$2" || : > "$2.lock"; } && rm -f -- "$2.unfinished" &&
        { ln -f -- "$1" "$2.unfinished" 2>/dev/null || { [ "$?" -lt 128 ] && cp -f -- "$1" "$2.unfinished"; }; }; } &&
        return 0
    rm -f -- "$2.unfinished"
    unlockOutput "$2"
    return 1
}

# renameStaged DST: DST.unfinished renamed over DST; a rerun that staged the
# file it had put in place already (a hard link of it) drops the link.
renameStaged() {
    # One inode number in one folder is one file.
    if [ -e "$1" ] && [ "$(ls -di -- "$1.unfinished" | awk '{ print $1 }')" = "$(ls -di -- "$1" | awk '{ print $1 }')" ]; then
        rm -f -- "$1.unfinished"
    else
        mv -f -- "$1.unfinished" "$1"
    fi
}

# placeOutput SRC DST: a finished flat output takes its place: staged beside
# DST and renamed over it only when complete, so that a full disk leaves an
# older DST whole.
placeOutput() {
    if writtenThrough "$2"; then
        cat -- "$1" > "$2" && rm -f -- "$1" || fail "Could not write $2"
        return
    fi
    checkFlatOutput "$2"
    stageOutput "$1" "$2" || fail "Could not write $2"
    renameStaged "$2" || fail "Could not write $2"
    unlockOutput "$2"
    rm -f -- "$1"
}

# placeOutputs PREFIX NAME...: the finished outputs TMP_PATH/NAME take their
# places PREFIX_NAME together. All are staged first (a full disk leaves every
# older output whole); then the renames, and the locks go only after the
# last one: a kill among the renames leaves a mix with PREFIX_NAME.lock beside
# every output of the set. The sources stay until the end, so a rerun places
# the whole set again. Written-through outputs are written before the renames.
placeOutputs() {
    PO_PREFIX="$1"
    shift
    for PO_NAME in "$@"; do
        checkFlatOutput "${PO_PREFIX}_${PO_NAME}"
    done
    for PO_NAME in "$@"; do
        writtenThrough "${PO_PREFIX}_${PO_NAME}" || stageOutput "${TMP_PATH}/${PO_NAME}" "${PO_PREFIX}_${PO_NAME}" || {
            for PO_STAGED in "$@"; do
                [ "${PO_STAGED}" = "${PO_NAME}" ] && break
                writtenThrough "${PO_PREFIX}_${PO_STAGED}" || {
                    rm -f -- "${PO_PREFIX}_${PO_STAGED}.unfinished"
                    unlockOutput "${PO_PREFIX}_${PO_STAGED}"
                }
            done
            fail "Could not write ${PO_PREFIX}_${PO_NAME}"
        }
    done
    for PO_NAME in "$@"; do
        if writtenThrough "${PO_PREFIX}_${PO_NAME}"; then
            cat -- "${TMP_PATH}/${PO_NAME}" > "${PO_PREFIX}_${PO_NAME}" || fail "Could not write ${PO_PREFIX}_${PO_NAME}"
        fi
    done
    PO_RENAMING=1
    for PO_NAME in "$@"; do
        writtenThrough "${PO_PREFIX}_${PO_NAME}" || renameStaged "${PO_PREFIX}_${PO_NAME}" ||
            fail "Could not write ${PO_PREFIX}_${PO_NAME}; run the command again to put all of its outputs in place"
    done
    PO_RENAMING=""
    for PO_NAME in "$@"; do
        writtenThrough "${PO_PREFIX}_${PO_NAME}" || unlockOutput "${PO_PREFIX}_${PO_NAME}"
        rm -f -- "${TMP_PATH}/${PO_NAME}" "${TMP_PATH}/${PO_NAME}.lock"
    done
}

# removeTree DIR...: each DIR and everything below it, renamed out of the way
# first: a kill half way through must not leave a run directory below it
# without its hash record beside files of its run (a rerun refuses such a
# directory); what a kill left of an earlier removal goes too.
removeTree() {
    for RT_DIR in "$@"; do
        rm -rf -- "${RT_DIR}.removing"
        if [ -e "${RT_DIR}" ] || [ -L "${RT_DIR}" ]; then
            mv -f -- "${RT_DIR}" "${RT_DIR}.removing"
        fi
        rm -rf -- "${RT_DIR}.removing"
    done
}

hasCommand() {
    command -v "$1" >/dev/null 2>&1
}

abspath() {
    if [ -d "$1" ]; then
        (cd "$1" && pwd)
    elif [ -f "$1" ]; then
        echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
    elif [ -d "$(dirname "$1")" ]; then
        echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
    fi
}

# The value of the variable named $1 (per-step and per-iteration strings),
# without eval.
valueOf() {
    awk -v name="$1" 'BEGIN { print ENVIRON[name] }'
}

# fake_pref QUERY TARGET RESULT: a prefilter result listing every target for
# every query: the data file is the target's index, whose lines read as hit
# lines keyed by the target.
fake_pref() {
    QDB="$1"
    TDB="$2"
    RES="$3"
    TINDEX="$(cd "$(dirname "${TDB}.index")" && pwd)/$(basename "${TDB}.index")"
    SIZE="$(wc -c < "${TDB}.index" | tr -d ' ')"
    ln -sf "${TINDEX}" "${RES}"
    awk -v size="${SIZE}" 'BEGIN { OFS = "\t" } { print $1, 0, size }' "${QDB}.index" > "${RES}.index"
    printf '\007\000\000\000' > "${RES}.dbtype"
}

# The program sets QUELMO; a script started by hand without it stops here.
requireQuelmo() {
    if [ -z "$QUELMO" ]; then
        echo "Please set the environment variable \$QUELMO to your QUELMO binary."
        exit 1
    fi
}

requireDb() {
    if [ ! -f "$1.dbtype" ]; then
        echo "$1.dbtype not found!"
        exit 1
    fi
}

# refuseDb OUTPUT...: a finished output is refused; one left unfinished by a
# killed run is no older result, and the run writes it anew. The outputs of
# one command are refused only when all of them are finished.
refuseDb() {
    for RD_OUTPUT in "$@"; do
        dbDone "${RD_OUTPUT}" || return 0
    done
    echo "$1.dbtype exists already!"
    exit 1
}

makeTmpDir() {
    if [ ! -d "$1" ]; then
        echo "tmp directory $1 not found!"
        mkdir -p "$1"
    fi
}

# checkArgs USAGE ROLES ARG...: the script's arguments, one for each word of
# ROLES, checked in order: "in" a database that must exist, "out" one that
# must not exist yet, "tmp" the run directory (made when missing), "-" not
# checked; a last word "..." allows more arguments. Any other count shows
# "Please provide USAGE".
checkArgs() {
    ARGS_USAGE="$1"
    ARGS_ROLES="$2"
    shift 2
    ARGS_COUNT=0
    ARGS_MORE=""
    for ARGS_ROLE in ${ARGS_ROLES}; do
        if [ "${ARGS_ROLE}" = "..." ]; then
            ARGS_MORE=1
        else
            ARGS_COUNT=$((ARGS_COUNT + 1))
        fi
    done
    if [ "$#" -lt "${ARGS_COUNT}" ] || { [ -z "${ARGS_MORE}" ] && [ "$#" -ne "${ARGS_COUNT}" ]; }; then
        echo "Please provide ${ARGS_USAGE}"
        exit 1
    fi
    for ARGS_ROLE in ${ARGS_ROLES}; do
        case "${ARGS_ROLE}" in
        in) requireDb "$1" ;;
        out) refuseDb "$1" ;;
        tmp) makeTmpDir "$1" ;;
        ...) break ;;
        esac
        shift
    done
}

# chooseTools [ARIA]: the download tools in order of preference, in
# DL_STRATEGY; without ARIA (the NCBI E-utilities) aria2c is left out.
chooseTools() {
    DL_TIMEOUT="${QUELMO_DOWNLOAD_TIMEOUT:-60}"
    case "$DL_TIMEOUT" in
    "" | *[!0-9]* | 0*) fail "QUELMO_DOWNLOAD_TIMEOUT must be a positive whole number of seconds, not '$DL_TIMEOUT'" ;;
    esac
    DL_STRATEGY=""
    if [ "$1" = "ARIA" ] && hasCommand aria2c; then DL_STRATEGY="$DL_STRATEGY ARIA"; fi
    if hasCommand curl; then DL_STRATEGY="$DL_STRATEGY CURL"; fi
    if hasCommand wget; then DL_STRATEGY="$DL_STRATEGY WGET"; fi
    if [ "$DL_STRATEGY" = "" ]; then
        fail "No download tool found in PATH. Please install aria2c, curl or wget."
    fi
}

# isComplete NAME FILE: a gzip or tar file must be whole: a cut transfer (or
# a server that sent a short file) is thrown away instead of being read.
isComplete() {
    case "$1" in
    *.gz) gunzip -t -- "$2" 2>/dev/null ;;
    *.tar) tar -tf "$2" >/dev/null 2>&1 ;;
    *) return 0 ;;
    esac
}

# Every download gives up instead of hanging or crawling: a connect timeout
# and a low-speed limit (less than DL_MIN_SPEED bytes a second over
# DL_TIMEOUT seconds, DL_TIMEOUT from chooseTools; a mirror that trickles a
# byte every few seconds is dropped although it never stalls), DL_TRIES
# attempts per tool, and a deadline for each tool's whole transfer,
# DL_DEADLINE_FACTOR times DL_TIMEOUT (a day at the default timeout: a
# transfer just above the limit must end too).
DL_TRIES=3
DL_MIN_SPEED=1024
DL_DEADLINE_FACTOR=1440

# deadline: the command prefix that ends a tool when the download deadline
# passes (a prefix, not a function, so that a tool started in the background
# is itself the process that $! names).
deadline() {
    if hasCommand timeout; then
        echo "timeout $((DL_TIMEOUT * DL_DEADLINE_FACTOR))"
    fi
}

# fileSize FILE: its size in bytes, 0 while it does not exist.
fileSize() {
    if [ -f "$1" ]; then
        wc -c < "$1" | tr -d ' '
    else
        echo 0
    fi
}

# watchSpeed PID FILE: ends the process PID once FILE grew by less than
# DL_MIN_SPEED bytes a second over the last DL_TIMEOUT seconds; returns within
# a second after PID is gone. For wget, whose only stall limit is a read
# timeout that every trickled byte restarts.
watchSpeed() {
    DL_WATCH_MARK="$(fileSize "$2")"
    DL_WATCH_TICKS=0
    while kill -0 "$1" 2>/dev/null; do
        sleep 1
        DL_WATCH_TICKS=$((DL_WATCH_TICKS + 1))
        if [ "$DL_WATCH_TICKS" -ge "$DL_TIMEOUT" ]; then
            DL_WATCH_SIZE="$(fileSize "$2")"
            if [ "$((DL_WATCH_SIZE - DL_WATCH_MARK))" -lt "$((DL_MIN_SPEED * DL_TIMEOUT))" ]; then
                echo "Download to $2 is slower than ${DL_MIN_SPEED} bytes a second; giving up" >&2
                kill "$1" 2>/dev/null
                return 0
            fi
            DL_WATCH_MARK="${DL_WATCH_SIZE}"
            DL_WATCH_TICKS=0
        fi
    done
}

# downloadFile URL OUTPUT: tries the tools chooseTools found, in order.
downloadFile() {
    DL_URL="$1"
    DL_OUTPUT="$2"
    set +e
    for DL_TOOL in $DL_STRATEGY; do
        case "$DL_TOOL" in
        ARIA)
            DL_TEMP="${DL_OUTPUT}.aria2"
            # shellcheck disable=SC2046
            $(deadline) aria2c -c --max-connection-per-server="$ARIA_NUM_CONN" --allow-overwrite=true \
                --connect-timeout="$DL_TIMEOUT" --timeout="$DL_TIMEOUT" --lowest-speed-limit="$DL_MIN_SPEED" \
                --max-tries="$DL_TRIES" --retry-wait=1 \
                -o "$(basename -- "${DL_TEMP}")" -d "$(dirname -- "${DL_TEMP}")" "$DL_URL"
            ;;
        CURL)
            DL_TEMP="${DL_OUTPUT}.curl"
            # shellcheck disable=SC2046
            $(deadline) curl -f -L -C - --connect-timeout "$DL_TIMEOUT" \
                --speed-limit "$DL_MIN_SPEED" --speed-time "$DL_TIMEOUT" \
                --retry "$((DL_TRIES - 1))" --retry-delay 1 -o "${DL_TEMP}" "$DL_URL"
            ;;
        WGET)
            DL_TEMP="${DL_OUTPUT}.wget"
            # shellcheck disable=SC2046
            $(deadline) wget -c --connect-timeout="$DL_TIMEOUT" --read-timeout="$DL_TIMEOUT" \
                --dns-timeout="$DL_TIMEOUT" --tries="$DL_TRIES" --waitretry=1 \
                -O "${DL_TEMP}" "$DL_URL" &
            DL_PID=$!
            watchSpeed "${DL_PID}" "${DL_TEMP}" &
            DL_WATCHER=$!
            wait "${DL_PID}"
            DL_STATUS=$?
            wait "${DL_WATCHER}"
            [ "${DL_STATUS}" -eq 0 ]
            ;;
        esac
        if [ "$?" -eq 0 ] && isComplete "${DL_OUTPUT}" "${DL_TEMP}"; then
            set -e
            mv -f -- "${DL_TEMP}" "${DL_OUTPUT}"
            return 0
        fi
        # A damaged partial file must not be resumed by the next tool.
        if [ -e "${DL_TEMP}" ] && ! isComplete "${DL_OUTPUT}" "${DL_TEMP}"; then
            rm -f -- "${DL_TEMP}"
        fi
        # aria2c's record of the partial file goes with it.
        if [ ! -e "${DL_TEMP}" ]; then
            rm -f -- "${DL_TEMP}.aria2"
        fi
    done
    set -e
    fail "Could not download $DL_URL to $DL_OUTPUT"
}

# readingFrames IN OUT MESSAGE: the amino-acid reading frames of IN as OUT,
# once: every frame with ORF_SKIP, else the ORFs (MESSAGE when that fails).
readingFrames() {
    if notExists "$2.dbtype"; then
        if [ -n "${ORF_SKIP}" ]; then
            # shellcheck disable=SC2086
            "$QUELMO" extractframes "$1" "$2" ${EXTRACT_FRAMES_PAR} || fail "extractframes died"
        else
            # shellcheck disable=SC2086
            "$QUELMO" extractorfs "$1" "$2" ${ORF_PAR} || fail "$3"
        fi
    fi
}

# searchAndMapBack QUERY SEARCHED_QUERY TARGET SEARCHED_TARGET RESULT: the
# inner search script ($SEARCH) searches the searched forms into
# TMP_PATH/aln, and the alignments are mapped back onto QUERY and TARGET.
searchAndMapBack() {
    mkdir -p "${TMP_PATH}/search"
    if notExists "${TMP_PATH}/aln.dbtype"; then
        "$SEARCH" "$2" "$4" "${TMP_PATH}/aln" "${TMP_PATH}/search" || fail "Search step died"
    fi
    if notExists "$5.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" offsetalignment "$1" "$2" "$3" "$4" "${TMP_PATH}/aln" "$5" ${OFFSETALIGNMENT_PAR} \
            || fail "Offset step died"
    fi
}

# sequenceDatabase FILE NAME PARAMS: the sequence file FILE as database NAME
# in the run directory (createdb with PARAMS), padded with GPU; sets DB to
# what to search. The type file is written last: a data file alone may be
# left by an interrupted conversion.
sequenceDatabase() {
    if notExists "${TMP_PATH}/${2}.dbtype"; then
        # shellcheck disable=SC2086
        "$QUELMO" createdb "$1" "${TMP_PATH}/${2}" $3 || fail "$2 createdb died"
    fi
    DB="${TMP_PATH}/${2}"
    if [ -n "${GPU}" ]; then
        if notExists "${TMP_PATH}/${2}_pad.dbtype"; then
            # shellcheck disable=SC2086
            "$QUELMO" makepaddedseqdb "${TMP_PATH}/${2}" "${TMP_PATH}/${2}_pad" ${MAKEPADDEDSEQDB_PAR} \
                || fail "makepaddedseqdb died"
        fi
        DB="${TMP_PATH}/${2}_pad"
    fi
}

# targetDatabase: a TARGET that is no database yet (a sequence file) becomes
# one in the run directory; sets TARGET to what to search.
targetDatabase() {
    if notExists "${TARGET}.dbtype"; then
        sequenceDatabase "${TARGET}" target "${CREATEDB_PAR}"
        TARGET="${DB}"
    fi
}
