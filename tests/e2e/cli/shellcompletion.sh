#!/bin/bash
# Shell completion: command names, and the options of each command in list order.
. "$QUELMO_E2E_LIB"

expect_status 0 "$QUELMO" shellcompletion
[ "$(wc -w < "$T/out")" -eq 125 ] || fail "$(wc -w < "$T/out") command names, expected 125"
expect_contains "$T/out" "easy-linsearch "
grep -qw version "$T/out" && fail "hidden command completed"

expect_status 0 "$QUELMO" shellcompletion prefilter
case "$(cat "$T/out")" in
  "--sub-mat --seed-sub-mat -s -k "*) ;;
  *) fail "prefilter options start with: $(head -c 40 "$T/out")" ;;
esac

# Number of option names completed for every command (clusterupdate names
# --force-reuse twice).
for row in \
easy-search:113 \
easy-linsearch:65 \
easy-cluster:78 \
easy-tessaly:63 \
easy-taxonomy:122 \
easy-rbh:113 \
databases:8 \
createdb:8 \
makepaddedseqdb:9 \
appenddbtoindex:2 \
indexdb:23 \
createindex:43 \
createlinindex:37 \
convertmsa:3 \
tsv2db:4 \
tar2db:6 \
db2tar:1 \
search:104 \
linsearch:61 \
map:63 \
rbh:104 \
tessaly:58 \
cluster:73 \
clusterupdate:117 \
taxonomy:111 \
convertalis:12 \
createtsv:8 \
convert2fasta:2 \
result2flat:3 \
createseqfiledb:7 \
createtaxdb:6 \
createbintaxonomy:1 \
createbintaxmapping:1 \
addtaxonomy:6 \
taxonomyreport:3 \
filtertaxdb:4 \
filtertaxseqdb:5 \
aggregatetax:5 \
aggregatetaxweights:7 \
lcaalign:32 \
lca:6 \
majoritylca:8 \
multihitdb:23 \
multihitsearch:105 \
besthitperset:4 \
combinepvalperset:5 \
mergeresultsbyset:4 \
prefilter:34 \
ungappedprefilter:18 \
gappedprefilter:16 \
kmermatcher:25 \
kmersearch:16 \
kmerindexdb:21 \
align:32 \
alignall:23 \
transitivealign:32 \
rescorediagonal:17 \
alignbykmer:17 \
clust:8 \
clusthash:8 \
mergeclusters:3 \
compress:2 \
decompress:2 \
rmdb:1 \
mvdb:1 \
cpdb:1 \
lndb:1 \
aliasdb:1 \
unpackdb:4 \
touchdb:2 \
gpuserver:4 \
createsubdb:3 \
concatdbs:5 \
splitdb:4 \
mergedbs:4 \
subtractdbs:5 \
setextendeddbtype:2 \
view:4 \
apply:3 \
filterdb:19 \
swapdb:4 \
prefixid:6 \
suffixid:6 \
renamedbkeys:3 \
extractorfs:16 \
extractframes:8 \
orftocontig:3 \
recoverlongestorf:2 \
reverseseq:3 \
translatenucs:5 \
translateaa:3 \
splitsequence:8 \
masksequence:7 \
extractalignedregion:5 \
swapresults:9 \
result2rbh:3 \
result2msa:20 \
result2dnamsa:4 \
result2stats:5 \
filtera3m:10 \
filterresult:17 \
offsetalignment:21 \
proteinaln2nucl:6 \
result2repseq:4 \
sortresult:3 \
summarizealis:3 \
summarizeresult:6 \
result2profile:25 \
msa2result:23 \
msa2profile:23 \
sequence2profile:8 \
profile2pssm:8 \
profile2neff:0 \
profile2consensus:5 \
profile2repseq:5 \
convertprofiledb:4 \
tsv2exprofiledb:4 \
enrich:103 \
convertca3m:3 \
expandaln:26 \
expand2profile:29 \
pairaln:6 \
diffseqdbs:4 \
summarizetabs:6 \
gff2db:4 \
maskbygff:4 \
convertkb:4 \
summarizeheaders:5 \
nrtotaxmapping:2 \
extractdomains:7 \
countkmer:4 \
createclusearchdb:4 \
dbtype:0 \
version:0 \
diskspaceavail:0; do
  name=${row%%:*}; want=${row##*:}
  "$QUELMO" shellcompletion "$name" > "$T/words" 2>&1
  got=$(wc -w < "$T/words")
  [ "$got" -eq "$want" ] || fail "$name completes $got options, expected $want"
done

expect_status 0 "$QUELMO" shellcompletion rmdb
printf -- '-v \n\n' > "$T/want"
expect_same "$T/out" "$T/want"
expect_status 0 "$QUELMO" shellcompletion version
printf '\n\n' > "$T/want"
expect_same "$T/out" "$T/want"
expect_status 0 "$QUELMO" shellcompletion nosuchcommand
printf '\n' > "$T/want"
expect_same "$T/out" "$T/want"
expect_status 0 "$QUELMO" shellcompletion base:rmdb
expect_same "$T/out" "$T/want"
expect_status 0 "$QUELMO" shellcompletion rmdb extra
[ -s "$T/out" ] && fail "two words after shellcompletion printed something"
expect_status 0 "$QUELMO" shellcompletionx
[ "$(wc -w < "$T/out")" -eq 125 ] || fail "shellcompletionx is not a completion request"
finish
