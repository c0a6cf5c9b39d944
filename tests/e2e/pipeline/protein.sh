# Protein search, module by module: createdb, prefilter, align on 248 SCOPe
# domains. Checks every database the steps write, the hit and alignment lines,
# self hits at identity 1.000, and that real homologues (same superfamily) are
# found while no hit crosses to another fold with a small e-value.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db
check_db db 0
check_db db_h 12
n=$(grep -c '^>' "$PROTEINS")
[ "$(wc -l < db.index)" -eq "$n" ] || fail "db.index has $(wc -l < db.index) entries, expected $n"
[ "$(wc -l < db.lookup)" -eq "$n" ] || fail "db.lookup has $(wc -l < db.lookup) lines, expected $n"
cmp -s <(cut -f1 db.index) <(cut -f1 db_h.index) || fail "sequence and header keys differ"
expect_status 0 "$QUELMO" convert2fasta db back.fa
cmp -s <(records "$PROTEINS") <(records back.fa) || fail "convert2fasta does not restore the records"

expect_status 0 "$QUELMO" prefilter db db pref
check_db pref 7
check_hits pref db db

expect_status 0 "$QUELMO" align db db pref aln -a
check_db aln 5
check_alns aln db db pref
dump aln | awk -F'\t' '!/^== / && NF != 11' | head -3 > badcols
[ -s badcols ] && fail "lines without 11 columns under -a: $(cat badcols)"
# the first hit of every query is itself, identical over its whole length
dump aln | awk -F'\t' '/^== / { q = substr($0, 4); first = 1; next }
    first { if ($1 != q || $3 != "1.000" || $5 != 0 || $6 != $7 - 1 || $8 != 0 || $9 != $10 - 1) print; first = 0 }' > badself
[ -s badself ] && fail "self hit missing or not first: $(head -3 badself)"
[ "$(dump aln | grep -c '^== ')" -eq "$n" ] || fail "not one alignment entry per query"

# homologues by the SCOP class in each header: superfamily and fold of each key
dump db_h | awk '/^== / { k = $2; next } { split($2, c, "."); print k "\t" c[1] "." c[2] "." c[3] "\t" c[1] "." c[2] }' > classes
dump aln | awk -F'\t' 'NR == FNR { sf[$1] = $2; fold[$1] = $3; next }
    /^== / { q = substr($0, 4); next }
    $1 != q && sf[$1] == sf[q] { tp++ }
    $1 != q && fold[$1] != fold[q] && $4 + 0 < 1e-5 { print "cross-fold hit of " q ": " $0 }
    END { print "homologues", tp + 0 }' classes - > homologues
grep 'cross-fold' homologues && fail "confident hits between different folds"
tp=$(awk '/^homologues/ { print $2 }' homologues)
[ "$tp" -ge 80 ] || fail "only $tp same-superfamily hits found (expected at least 80)"

# score-only alignment: 10 columns, same targets, scores and e-values (the
# identity is an estimate there)
expect_status 0 "$QUELMO" align db db pref alnscore
check_db alnscore 5
check_alns alnscore db db pref
dump alnscore | awk -F'\t' '!/^== / && (NF != 10 || $5 != -1 || $8 != -1)' | head -3 > badcols
[ -s badcols ] && fail "score-only lines not 10 columns with starts -1: $(cat badcols)"
cmp -s <(dump aln | cut -f1,2,4) <(dump alnscore | cut -f1,2,4) || fail "score-only run differs in keys, scores or e-values"
finish
