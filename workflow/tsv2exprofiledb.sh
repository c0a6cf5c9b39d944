#!/bin/sh -e
# Builds an expandable profile database from the tables IN.tsv, IN_h.tsv,
# IN_seq.tsv and IN_aln.tsv. Each step runs only when its output is missing, so
# an interrupted run continues where it stopped.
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

if notExists "${OUT}_seq.dbtype"; then
    tsvToDb "${IN}_seq.tsv" "${OUT}_seq" 0 "${THREADS}"
fi

if notExists "${OUT}_seq_h.dbtype"; then
    # shellcheck disable=SC2086
    QUELMO_FORCE_MERGE=1 "$QUELMO" tsv2db "${IN}_h.tsv" "${OUT}_seq_h" --output-dbtype 12 ${VERBOSITY} \
        || fail "tsv2db died"
fi

if notExists "${OUT}.dbtype"; then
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
elif notExists "${OUT}_h.dbtype"; then
    # shellcheck disable=SC2086
    "$QUELMO" aliasdb "${OUT}_seq_h" "${OUT}_h" ${VERBOSITY} \
        || fail "aliasdb died"
fi

if notExists "${OUT}_aln.dbtype"; then
    ALN="${IN}_aln.tsv"
    if [ -n "${GPU}" ]; then
        if notExists "${OUT}_mapped_aln.tsv"; then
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
