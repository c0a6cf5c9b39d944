#!/bin/sh -e
# Builds an expandable profile database from the tables IN.tsv, IN_h.tsv,
# IN_seq.tsv and IN_aln.tsv. Each step runs only when its output is missing or
# older than a table it is made from, so an interrupted run continues where it
# stopped and a rerun over changed tables writes their databases anew.
requireQuelmo
checkArgs "<inputTSV> <outDB>" "- -" "$@"

IN="$1"
OUT="$2"
for suffix in ".tsv" "_h.tsv" "_seq.tsv" "_aln.tsv"; do
    [ ! -f "${IN}${suffix}" ] && echo "${IN}${suffix} not found!" && exit 1;
done
[ -d "${OUT}" ] && echo "${OUT} is a directory!" && exit 1;

# tsvToDb TABLE DB TYPE: with compression through a temporary database that
# compress joins into one data file.
tsvToDb() {
    if [ -n "${COMPRESSED}" ]; then
        # shellcheck disable=SC2086
        "$QUELMO" tsv2db "$1" "$2_tmp" --output-dbtype "$3" ${VERBOSITY} \
            || fail "tsv2db died"
        # shellcheck disable=SC2086
        QUELMO_FORCE_MERGE=1 "$QUELMO" compress "$2_tmp" "$2" $4 \
            || fail "compress died"
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "$2_tmp" ${VERBOSITY} \
            || fail "rmdb died"
    else
        # shellcheck disable=SC2086
        QUELMO_FORCE_MERGE=1 "$QUELMO" tsv2db "$1" "$2" --output-dbtype "$3" ${VERBOSITY} \
            || fail "tsv2db died"
    fi
}

# outdated MARKER FILE...: MARKER is missing or one of the files is newer.
outdated() {
    marker=$1
    shift
    notExists "$marker" && return 0
    for file in "$@"; do
        [ "$file" -nt "$marker" ] && return 0
    done
    return 1
}

if outdated "${OUT}_seq.dbtype" "${IN}_seq.tsv"; then
    tsvToDb "${IN}_seq.tsv" "${OUT}_seq" 0 "${THREADS}"
fi

if outdated "${OUT}_seq_h.dbtype" "${IN}_h.tsv"; then
    # shellcheck disable=SC2086
    QUELMO_FORCE_MERGE=1 "$QUELMO" tsv2db "${IN}_h.tsv" "${OUT}_seq_h" --output-dbtype 12 ${VERBOSITY} \
        || fail "tsv2db died"
fi

# With GPU the padded database replaces OUT: its marker stands for OUT.
if [ -n "${GPU}" ]; then
    if outdated "${OUT}.GPU_READY" "${IN}.tsv" "${IN}_h.tsv"; then
        rm -f -- "${OUT}.GPU_READY"
        # The padded headers of an earlier run link to OUT_seq_h: the alias
        # below is made anew.
        if [ -f "${OUT}_h.dbtype" ]; then
            # shellcheck disable=SC2086
            "$QUELMO" rmdb "${OUT}_h" ${VERBOSITY} || fail "rmdb died"
        fi
        tsvToDb "${IN}.tsv" "${OUT}" 0 "${THREADS}"
    fi
elif outdated "${OUT}.dbtype" "${IN}.tsv"; then
    tsvToDb "${IN}.tsv" "${OUT}" 0 "${THREADS}"
fi

if [ -n "${GPU}" ]; then
    if notExists "${OUT}.GPU_READY"; then
        # shellcheck disable=SC2086
        "$QUELMO" aliasdb "${OUT}_seq_h" "${OUT}_h" ${VERBOSITY} \
            || fail "aliasdb died"
        # shellcheck disable=SC2086
        "$QUELMO" makepaddedseqdb "${OUT}" "${OUT}_pad" ${THREADS} \
            || fail "makepaddedseqdb died"
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${OUT}" ${VERBOSITY} || fail "rmdb died"
        # shellcheck disable=SC2086
        "$QUELMO" rmdb "${OUT}_h" ${VERBOSITY} || fail "rmdb died"
        # shellcheck disable=SC2086
        "$QUELMO" mvdb "${OUT}_pad" "${OUT}" ${VERBOSITY} || fail "mvdb died"
        # shellcheck disable=SC2086
        "$QUELMO" mvdb "${OUT}_pad_h" "${OUT}_h" ${VERBOSITY} || fail "mvdb died"
        touch "${OUT}.GPU_READY"
    fi
elif outdated "${OUT}_h.dbtype" "${IN}_h.tsv"; then
    # shellcheck disable=SC2086
    "$QUELMO" aliasdb "${OUT}_seq_h" "${OUT}_h" ${VERBOSITY} \
        || fail "aliasdb died"
fi

# With GPU the alignments are re-keyed through the padded database's lookup.
if outdated "${OUT}_aln.dbtype" "${IN}_aln.tsv" ${GPU:+"${OUT}.lookup"}; then
    ALN="${IN}_aln.tsv"
    if [ -n "${GPU}" ]; then
        if outdated "${OUT}_mapped_aln.tsv" "${IN}_aln.tsv" "${OUT}.lookup"; then
            # The self line of each profile first, then its members in table order.
            awk -F'\t' 'function flush(  i) { if (self) print line[self]; for (i = 1; i <= n; i++) if (i != self) print line[i]; n = 0; self = 0 }
                 NR > 1 && $1 != last { flush() }
                 { last = $1; line[++n] = $0 }
                 $1 != "" && $1 == $2 { self = n }
                 END { flush() }' "${ALN}" > "${OUT}_reorder_aln.tsv"
            # Profile keys follow the padded database's renumbering.
            awk 'NR == FNR { key[$3] = $1; next } { $1 = key[$1]; print }' \
                "${OUT}.lookup" "${OUT}_reorder_aln.tsv" | sort -s -k1,1n > "${OUT}_mapped_aln.tsv"
            rm -f -- "${OUT}_reorder_aln.tsv"
        fi
        ALN="${OUT}_mapped_aln.tsv"
    fi
    tsvToDb "${ALN}" "${OUT}_aln" 5 "${VERBOSITY}"
fi

if [ -f "${OUT}.sh" ]; then
    if [ -n "${GPU}" ]; then
        rm -f -- "${OUT}_mapped_aln.tsv"
    fi
    rm -f -- "${OUT}.sh"
fi
