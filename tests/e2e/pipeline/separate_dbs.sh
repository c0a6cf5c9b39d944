# Query and target as different databases: every fourth SCOPe domain as the
# query set against all 248. Keys differ between the two databases, so the
# results are compared by name: they must equal the all-against-all results of
# the same queries (where the self hit takes the identity shortcut instead of
# an alignment, with the same numbers).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"

awk '/^>/ { n++ } n % 4 == 1' "$PROTEINS" > sub.fa
expect_status 0 "$QUELMO" createdb "$PROTEINS" t
expect_status 0 "$QUELMO" createdb sub.fa q
expect_status 0 "$QUELMO" prefilter q t qpref
check_db qpref 7
check_hits qpref q t
expect_status 0 "$QUELMO" align q t qpref qaln -a
check_db qaln 5
check_alns qaln q t qpref
expect_status 0 "$QUELMO" prefilter t t tpref
expect_status 0 "$QUELMO" align t t tpref taln -a

# by_name ALN QLOOKUP: "query name TAB line with the target name" per hit, sorted
by_name() {
    dump "$1" | awk -F'\t' -v OFS='\t' 'FNR == 1 { file++ }
        file == 1 { qn[$1] = $2; next }
        file == 2 { tn[$1] = $2; next }
        /^== / { q = qn[substr($0, 4)]; next }
        q != "" { $1 = tn[$1]; print q, $0 }' "$2" t.lookup - | sort
}
by_name qaln q.lookup > qt.txt
by_name taln t.lookup | awk -F'\t' 'NR == FNR { keep[$2] = 1; next } keep[$1]' q.lookup - > tt.txt
[ "$(cut -f1 qt.txt | sort -u | wc -l)" -eq "$(grep -c '^>' sub.fa)" ] || fail "not every query has hits"
expect_same qt.txt tt.txt
finish
