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
[ -e x.dbtype ] && fail "a refused run left x.dbtype"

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

# A k-mer threshold of zero or less makes every k-mer similar: warned.
SLOW="every k-mer counts as similar and the prefilter will be very slow"
expect_status 0 "$QUELMO" prefilter two two slow1 -k 5 -s 100
expect_contains "$T/out" "The k-mer threshold from -s is"
expect_contains "$T/out" "$SLOW"
expect_status 0 "$QUELMO" prefilter two two slow2 -k 5 --k-score -5
expect_contains "$T/out" "The k-mer threshold from --k-score is -5: $SLOW"
expect_status 0 "$QUELMO" prefilter two two fast -k 5
grep -qF "$SLOW" "$T/out" "$T/err" && fail "the default sensitivity was warned about"

# Absurd thread counts are capped, with a warning, and give the same result.
expect_status 0 "$QUELMO" prefilter two two many -k 5 --threads 100000
expect_contains "$T/out" "--threads 100000 is more than 4 per processor; using"
same_db pref many
finish
