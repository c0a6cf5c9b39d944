# Option values outside their documented ranges, inputs that hold nothing to
# work on and junk inputs are refused before any output exists (exit 1, the
# message, no file changed); values that make a run pointlessly slow or big
# get a warning and a capped value.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/refused.inc"

printf '>a\nMKVLAAGIVGLLLAQSACAQ\n>b\nMKVLAAGIVGLLLAQ\n' > two.fa
expect_status 0 "$QUELMO" createdb two.fa two
expect_status 0 "$QUELMO" prefilter two two pref -k 5
mkdir empty && : > empty/db && : > empty/db.index && cp two.dbtype empty/db.dbtype
cp two_h two_h.index two_h.dbtype empty/ && for f in empty/two_h*; do mv "$f" "empty/db_h${f#empty/two_h}"; done
printf '>a\nMKV\0LLA\n>b\nMMM\n' > nul.fa
printf '>a\nMKVLL\n>b c\0d\nMMM\n' > nulheader.fa
printf 'junk junk\nmore junk\n' > junk.txt

refused align two two pref x -e -1                  "-e -1 is outside its range 0.0-inf"
refused align two two pref x -e -0.5                "-e -0.5 is outside its range 0.0-inf"
refused prefilter two two x --alph-size 30          "--alph-size 30 is outside its range 2 to 21"
refused prefilter two two x --alph-size aa:30,nucl:5 "--alph-size 30 is outside its range 2 to 21"
refused prefilter two two x --alph-size 1           "--alph-size 1 is outside its range 2 to 21"
refused indexdb empty/db empty/db                   "Database empty/db has no entries: there is nothing to index"
refused createdb nul.fa x                           "Fasta entry 0 (a) of nul.fa holds a NUL byte"
refused createdb nulheader.fa x                     "Fasta entry 1 (b) of nulheader.fa holds a NUL byte"
refused convertmsa junk.txt x                       "No Stockholm alignment found in junk.txt"
refused convertkb junk.txt x                        "No UniProtKB entry found in the input files"
refused prefilter two two x --max-seq-len 0        "--max-seq-len 0 is outside its range 2 to 1073741824"
refused prefilter two two x --max-seq-len 1        "--max-seq-len 1 is outside its range 2 to 1073741824"
refused align two two pref x --max-seq-len 99999999999 "--max-seq-len 99999999999 is outside its range 2 to 1073741824"
refused prefilter two two x -k 5 --k-score seq:-5,prof:-5 "--k-score -5 is outside its range 0 to 2147483647"
refused prefilter two two x -k 5 --k-score -5       "--k-score -5 is outside its range 0 to 2147483647"
refused prefilter two two x -k 5 -s 100             "-s 100 is outside its range 0 to 12.5 for k-mer size 5: the k-mer threshold would be -1114"
refused prefilter two two x -s 18.5                 "-s 18.5 is outside its range 0 to 18.1 for k-mer size 6"
refused result2profile two two pref x --qid abc     "--qid abc holds 'abc': each comma-separated identity must be a number from 0.0 to 1.0"
refused result2profile two two pref x --qid 0.2,1.5 "--qid 0.2,1.5 holds '1.5': each comma-separated identity must be a number from 0.0 to 1.0"
refused kmermatcher two x -k 1                      "-k 1 is outside its range 5 to 17 for this alphabet"
refused kmermatcher two x -k 18                     "-k 18 is outside its range 5 to 17 for this alphabet"
refused kmermatcher two x -k 15 --alph-size 21      "-k 15 is outside its range 5 to 14 for this alphabet"
printf 'abc\n0\n' > list_text; printf -- '-1\n' > list_sign; printf '99999999999\n' > list_wide
refused createsubdb list_text two x                 "Line 1 of list_text does not begin with a key: 'abc'"
refused createsubdb list_sign two x                 "Line 1 of list_sign does not begin with a key: '-1'"
refused createsubdb list_wide two x                 "Line 1 of list_wide does not begin with a key: '99999999999'"
printf 'abc\tx\n' > key_text.tsv
refused tsv2db key_text.tsv x                       "Key 'abc' in key_text.tsv is not a database key"
# Ranges of the options that take no pattern or a pattern wider than their
# meaning, and of options that only make sense together.
expect_status 0 "$QUELMO" align two two pref aln0
printf '>c\nATGAAAGTGCTGCTGTAAATGAAATAA\n' > contig.fa
expect_status 0 "$QUELMO" createdb contig.fa contig
mkdir tax && for f in two two.index two.dbtype two_h two_h.index two_h.dbtype; do cp "$f" "tax/$f"; done
for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "tax/two_$f.dmp"; done
awk '{ print $1 "\t" 562 }' two.index > tax/two_mapping
# The most columns of a prefilter line, counted from the file.
columns=$(dbtool dump pref | awk -F'\t' '!/^== / && NF > m { m = NF } END { print m }')
refused result2profile two two pref x --pca -1      "--pca -1 is outside its range 0.0-inf"
refused result2profile two two pref x --pca substitution:1.1,context:-2 "--pca -2 is outside its range 0.0-inf"
refused result2profile two two pref x --pcb -0.5    "--pcb -0.5 is outside its range 0.0-inf"
refused result2profile two two pref x --e-profile -1 "--e-profile -1 is outside its range 0.0-inf"
refused summarizeresult aln0 x --overlap 2          "--overlap 2 is outside its range 0.0 to 1.0"
refused summarizeresult aln0 x --overlap 1.01       "--overlap 1.01 is outside its range 0.0 to 1.0"
refused kmermatcher two x --kmer-per-seq-scale -0.5 "--kmer-per-seq-scale -0.5 is outside its range 0.0 to 1.0"
refused kmermatcher two x --kmer-per-seq-scale aa:0.5,nucl:1.5 "--kmer-per-seq-scale 1.5 is outside its range 0.0 to 1.0"
refused mergedbs two x pref aln0 --prefixes a       "--prefixes a gives 1 prefix for 2 input databases: give one per input"
refused mergedbs two x pref aln0 --prefixes a,b,c   "--prefixes a,b,c gives 3 prefixes for 2 input databases"
refused extractorfs contig x --min-length 50 --max-length 40 "--min-length 50 is above --max-length 40"
refused extractorfs contig x --min-length 40000     "--min-length 40000 is above --max-length 32734"
refused createtsv two two pref x --target-column $((columns + 1)) \
    "--target-column $((columns + 1)) is outside the columns of pref: none of its lines has that many"
refused createtsv two two pref x --target-column 256 "--target-column 256 is outside its range 0 to 255"
refused lca tax/two aln0 x --blacklist abc          "--blacklist abc holds 'abc': each comma-separated item must be a taxon id"
refused lca tax/two aln0 x --blacklist 12908:x,2a   "--blacklist 12908:x,2a holds '2a'"
refused lca tax/two aln0 x --blacklist :562         "--blacklist :562 holds ':562'"
[ -e x.dbtype ] && fail "a refused run left x.dbtype"
# Their edges still run.
expect_status 0 "$QUELMO" result2profile two two pref edge_prof --pca 0 --pcb 0 --e-profile 0
expect_status 0 "$QUELMO" summarizeresult aln0 edge_sum --overlap 1
expect_status 0 "$QUELMO" kmermatcher two edge_km -k 5 --kmer-per-seq-scale 1
expect_status 0 "$QUELMO" mergedbs two edge_merge pref aln0 --prefixes a,,b
expect_status 0 "$QUELMO" extractorfs contig edge_orfs --min-length 3 --max-length 3
expect_status 0 "$QUELMO" createtsv two two pref edge.tsv --target-column "$columns"
[ "$(wc -l < edge.tsv)" = "$(dbtool dump pref | grep -vc '^== ')" ] || fail "createtsv --target-column $columns lost lines"
expect_status 0 "$QUELMO" lca tax/two aln0 edge_lca --blacklist 0,-5,562:x
expect_contains out "Cannot block root taxon 0"
# Values at the edges of those ranges still run; a list may end in a blank
# line and carry Windows line ends.
expect_status 0 "$QUELMO" prefilter two two pref_s -k 5 -s 12.5
expect_status 0 "$QUELMO" prefilter two two pref_len -k 5 --max-seq-len 2
expect_status 0 "$QUELMO" prefilter two two pref_k0 -k 5 --k-score seq:0,prof:0
expect_status 0 "$QUELMO" result2profile two two pref prof_qid --qid 0.0,0.5,1.0
expect_status 0 "$QUELMO" kmermatcher two km5 -k 5
printf '1\r\n\n' > list_ok
expect_status 0 "$QUELMO" createsubdb list_ok two sub_ok
[ "$(cut -f1 sub_ok.index)" = 1 ] || fail "createsubdb of a CRLF list: $(cat sub_ok.index)"

# Values in range still run.
expect_status 0 "$QUELMO" align two two pref aln -e 0
expect_status 0 "$QUELMO" prefilter two two pref13 -k 5 --alph-size aa:13,nucl:5

# An empty table is an empty database (no entry with an empty key).
: > empty.tsv
expect_status 0 "$QUELMO" tsv2db empty.tsv tsv
[ -s tsv.index ] && fail "tsv2db of an empty file wrote index lines: $(head -2 tsv.index)"
[ -e tsv.dbtype ] || fail "tsv2db of an empty file left no finished database"

# Residues before the first header are not silently lost.
printf 'MKVLL\nAAA\n>b\nMMM\n' > before.fa
expect_status 0 "$QUELMO" createdb before.fa before
expect_contains "$T/out" "8 bytes before the first header of before.fa are not part of any record and were ignored"

# A k-mer threshold of zero asked for with --k-score (every k-mer similar)
# runs; the sensitivity cannot get there: it is refused above.
expect_status 0 "$QUELMO" prefilter two two slow2 -k 5 --k-score 0
same_db pref slow2

# Absurd thread counts are capped, with a warning, and give the same result.
expect_status 0 "$QUELMO" prefilter two two many -k 5 --threads 100000
expect_contains "$T/out" "--threads 100000 is more than 4 per processor; using"
same_db pref many
finish
