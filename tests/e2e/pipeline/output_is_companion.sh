# An output may not be an input's companion either: the index, type and
# header files, the lookup and source files and the taxonomy files of an
# input are refused as outputs (exit 1, the clash on stderr, every file as it
# was), for every module, those that read their arguments themselves
# (createtsv) included.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/refused.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" ex
expect_status 0 "$QUELMO" prefilter ex ex ex_pref -k 5
expect_status 0 "$QUELMO" align ex ex ex_pref aln -a
# ext: ex with a taxonomy (every sequence mapped to taxon 21 of the dump).
expect_status 0 "$QUELMO" cpdb ex ext
expect_status 0 "$QUELMO" cpdb ex_h ext_h
cp ex.lookup ext.lookup
for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "ext_$f.dmp"; done
awk '{ print $1 "\t21" }' ext.index > ext_mapping
expect_status 0 "$QUELMO" lca ext aln res
touch ex.source

CLASH="would overwrite the input file"
while IFS='|' read -r args clash; do
    # shellcheck disable=SC2086
    refused $args "$CLASH $clash"
done <<'CASES'
createtsv ex ex ex_pref ex_pref.index|ex_pref.index
createtsv ex ex ex_pref ex_h|ex_h
createtsv ex ex ex_pref ex.index|ex.index
createtsv ex ex ex_pref ex.lookup|ex.lookup
createtsv ex ex ex_pref ex_pref.dbtype|ex_pref.dbtype
createtsv ex ex_pref ex.source|ex.source
taxonomyreport ext res ext_mapping|ext_mapping
taxonomyreport ext res ext_names.dmp|ext_names.dmp
lca ext aln ext_mapping|ext_mapping
lca ext aln ext_nodes.dmp|ext_nodes.dmp
filtertaxdb ext res ext_mapping --taxon-list 2|ext_mapping
addtaxonomy ext aln ext_mapping|ext_mapping
convertalis ex ex aln ex.lookup|ex.lookup
convertalis ex ex aln ex_h.index|ex_h.index
CASES
# The taxonomy image of a binary taxonomy database is a companion too.
cp ext_names.dmp ext_taxonomy
refused addtaxonomy ext aln ext_taxonomy "$CLASH ext_taxonomy"
refused taxonomyreport ext res ext_taxonomy "$CLASH ext_taxonomy"
rm ext_taxonomy

# Other names still run.
expect_status 0 "$QUELMO" createtsv ex ex ex_pref pref.tsv
expect_status 0 "$QUELMO" taxonomyreport ext res report.txt
expect_status 0 "$QUELMO" convertalis ex ex aln aln.m8
[ -s pref.tsv ] && [ -s report.txt ] && [ -s aln.m8 ] || fail "a run with other output names wrote nothing"
finish
