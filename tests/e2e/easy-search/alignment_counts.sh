# The counts of the alignment in a hit table (alnlen, mismatch, gapopen,
# nident, fident, pident) are those of the alignment itself: easy-search
# computes backtraces for them, and each row agrees exactly with a recount
# from its qaln and taln rows, in the default table, in chosen columns and in
# the fixed lines of --format-mode 2; so does SAM's NM (mismatches, inserted
# and deleted bases, also as samtools calmd counts it against the genome) and
# the HTML page's mismatches. Long nucleotide reads show it: their identity
# is stored with three decimals, which no longer decides their counts.
# A table without such columns is searched without backtraces: the
# alignment result keeps no CIGAR column.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../pipeline/pipeline.inc"
COUNT="python3 $HERE/../pipeline/alncounts.py"

# check_counts QUERY TARGET ROWS SEARCH: each case on standard input (name |
# options | key columns | count columns of the table) searched with SEARCH
# and its options, its counts recounted from the aligned rows of ROWS.
check_counts() {
    while IFS='|' read -r name options key counts; do
        # shellcheck disable=SC2086
        expect_status 0 "$QUELMO" easy-search "$1" "$2" "$name.m8" tmp $4 $options
        expect_contains out "Alignment backtraces will be computed, since they were requested by output format."
        # shellcheck disable=SC2086
        $COUNT "$3" "$name.m8" "$key" $counts > "$name.cmp" || { fail "$name: counts differ"; cat "$name.cmp" >&2; }
    done
}

awk '/^>/ { n++ } n <= 30' "$PROTEINS" > q.fa
expect_status 0 "$QUELMO" easy-search q.fa "$PROTEINS" rows.m8 tmp --threads 2 \
    --format-output query,target,qstart,qend,tstart,tend,qaln,taln
# fixture: enough hits that are not the query itself, some of them gapped
awk -F'\t' '$1 != $2' rows.m8 | wc -l | awk '$1 < 20 { exit 1 }' || fail "fixture: too few hits"
grep -q -- - rows.m8 || fail "fixture: no gapped alignment"

check_counts q.fa "$PROTEINS" rows.m8 "--threads 2" <<'CASES'
default||1,2,7,8,9,10|alnlen=4 mismatch=5 gapopen=6 fident=3
nident|--format-output query,target,qstart,qend,tstart,tend,nident,gapopen|1,2,3,4,5,6|nident=7 gapopen=8
identity|--format-output query,target,qstart,qend,tstart,tend,fident,pident,nident|1,2,3,4,5,6|fident=7 pident=8 nident=9
mode2|--format-mode 2|1,2,7,8,9,10|alnlen=4 mismatch=5 gapopen=6 fident=3
idshorter|--seq-id-mode 1 --min-seq-id 0.35 --format-output query,target,qstart,qend,tstart,tend,fident,pident,nident,qlen,tlen,alnlen|1,2,3,4,5,6|--seq-id-mode 1 qlen=10 tlen=11 fident=7 pident=8 nident=9
idfixed|--seq-id-mode 1 --format-mode 2|1,2,7,8,9,10|--seq-id-mode 1 qlen=13 tlen=14 alnlen=4 mismatch=5 gapopen=6 fident=3
idlonger|--seq-id-mode 2 --min-seq-id 0.3 --format-output query,target,qstart,qend,tstart,tend,fident,pident,nident,qlen,tlen,alnlen|1,2,3,4,5,6|--seq-id-mode 2 qlen=10 tlen=11 fident=7 pident=8 nident=9
CASES
# every line shows the identity it passed --min-seq-id with, and some of
# them differ from nident / alnlen
passes_min_seq_id() {
    awk -F'\t' -v min="$2" '$7 < min { low++ } int($9 * 1000 / $12) != int($7 * 1000 + 0.5) { other++ }
        END { exit !(low == 0 && other > 0) }' "$1" || fail "$1: an identity below $2, or none by its mode"
}
passes_min_seq_id idshorter.m8 0.35
passes_min_seq_id idlonger.m8 0.3

# Long reads of a 9,999-nt genome (one piece): 3,000 nt with 7 planted
# substitutions, with 1, on the reverse strand with 7, and 4,496 nt with 5
# substitutions, 2 insertions and 2 deletions.
python3 - <<'PY'
import random
random.seed(55)
g = ''.join(random.choice('ACGT') for _ in range(9999))
swap = {'A': 'C', 'C': 'G', 'G': 'T', 'T': 'A'}
rc = lambda s: s[::-1].translate(str.maketrans('ACGT', 'TGCA'))
def substitute(s, n):
    s = list(s)
    for p in random.sample(range(50, len(s) - 50), n):
        s[p] = swap[s[p]]
    return ''.join(s)
indels = list(g[5000:9500])
for at, change in ((3600, 'del'), (2700, 'ins'), (1800, 'del'), (900, 'ins')):
    if change == 'del':
        del indels[at:at + 2]
    else:
        indels.insert(at, swap[indels[at]])
reads = (('sub7', substitute(g[2000:5000], 7)), ('sub1', substitute(g[6000:9000], 1)),
         ('minus7', rc(substitute(g[1000:4000], 7))), ('indels', substitute(''.join(indels), 5)))
open('genome.fa', 'w').write('>genome\n%s\n' % g)
open('reads.fa', 'w').write(''.join('>%s\n%s\n' % r for r in reads))
PY
NUCL="--search-type 3 -k 12"
# shellcheck disable=SC2086
expect_status 0 "$QUELMO" easy-search reads.fa genome.fa nrows.m8 tmp $NUCL --threads 2 \
    --format-output query,target,qstart,qend,tstart,tend,qaln,taln
# fixture: each read aligned once over its whole length with the planted
# substitutions, minus7 on the reverse strand, indels with its four gaps
awk -F'\t' '{ m = 0; g = 0; for (i = 1; i <= length($7); i++) { a = substr($7, i, 1); b = substr($8, i, 1)
                  if (a == "-" || b == "-") g++; else m += a != b }
              print $1, m, g, ($3 > $4 ? "-" : "+") }' nrows.m8 | sort > planted
printf 'indels 5 6 +\nminus7 7 0 -\nsub1 1 0 +\nsub7 7 0 +\n' > want
expect_same planted want

check_counts reads.fa genome.fa nrows.m8 "$NUCL --threads 2" <<'CASES'
ndefault||1,2,7,8,9,10|alnlen=4 mismatch=5 gapopen=6 fident=3
ncolumns|--format-output query,target,qstart,qend,tstart,tend,nident,mismatch,fident,pident|1,2,3,4,5,6|nident=7 mismatch=8 fident=9 pident=10
nmode2|--format-mode 2|1,2,7,8,9,10|alnlen=4 mismatch=5 gapopen=6 fident=3
nshorter|--seq-id-mode 1 --min-seq-id 0.9 --format-output query,target,qstart,qend,tstart,tend,fident,pident,nident,qlen,tlen,alnlen|1,2,3,4,5,6|--seq-id-mode 1 qlen=10 tlen=11 fident=7 pident=8 nident=9
nlonger|--seq-id-mode 2 --min-seq-id 0.25 --format-output query,target,qstart,qend,tstart,tend,fident,pident,nident,qlen,tlen,alnlen|1,2,3,4,5,6|--seq-id-mode 2 qlen=10 tlen=11 fident=7 pident=8 nident=9
CASES
[ "$(cut -f1 nshorter.m8 | sort | tr '\n' ' ')" = "indels minus7 sub1 sub7 " ] || fail "--seq-id-mode 1: $(cat nshorter.m8)"
passes_min_seq_id nlonger.m8 0.25
# the same counts at one thread
# shellcheck disable=SC2086
expect_status 0 "$QUELMO" easy-search reads.fa genome.fa one.m8 tmp $NUCL --threads 1
expect_same one.m8 ndefault.m8

# search and convertalis, without --search-type: the nucleotide records are
# counted as such
expect_status 0 "$QUELMO" createdb reads.fa rdb
expect_status 0 "$QUELMO" createdb genome.fa gdb
# shellcheck disable=SC2086
expect_status 0 "$QUELMO" search rdb gdb aln tmp_search $NUCL --threads 2 -a
# (also in the fixed twelve columns of an empty --format-output)
for format in "query,target,fident,alnlen,mismatch,gapopen,qstart,qend,tstart,tend,evalue,bits" ""; do
    expect_status 0 "$QUELMO" convertalis rdb gdb aln conv.m8 --format-output "$format"
    $COUNT nrows.m8 conv.m8 1,2,7,8,9,10 alnlen=4 mismatch=5 gapopen=6 fident=3 > conv.cmp ||
        { fail "convertalis --format-output '$format': counts differ"; cat conv.cmp >&2; }
done

# SAM's NM and the HTML page's mismatches, read against the rows by read
# (one hit each)
# shellcheck disable=SC2086
expect_status 0 "$QUELMO" easy-search reads.fa genome.fa hits.sam tmp $NUCL --threads 2 --format-mode 1
grep -v '^@' hits.sam | awk -F'\t' 'NR == FNR { key[$1] = $1 "\t" $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6; next }
    { print key[$1] "\t" $13 }' nrows.m8 - > sam.tsv
$COUNT nrows.m8 sam.tsv 1,2,3,4,5,6 edits=7 > sam.cmp || { fail "SAM NM differs"; cat sam.cmp >&2; }
if command -v samtools > /dev/null; then
    expect_status 0 samtools faidx genome.fa
    samtools calmd hits.sam genome.fa > calmd.sam 2> calmd.err || fail "samtools calmd failed: $(cat calmd.err)"
    grep -q "different NM" calmd.err && fail "samtools calmd counts another NM: $(cat calmd.err)"
    [ "$(grep -vc '^@' calmd.sam)" -eq 4 ] || fail "samtools calmd read $(grep -vc '^@' calmd.sam) records"
fi
# shellcheck disable=SC2086
expect_status 0 "$QUELMO" easy-search reads.fa genome.fa hits.html tmp $NUCL --threads 2 --format-mode 3
grep -o -e '"accession": "[^"]*"' -e '"mismatch": [0-9]*' hits.html | cut -d' ' -f2 | tr -d '"' | paste - - |
    awk -F'\t' 'NR == FNR { key[$1] = $1 "\t" $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6; next }
        { print key[$1] "\t" $2 }' nrows.m8 - > html.tsv
[ "$(wc -l < html.tsv)" -eq 4 ] || fail "HTML page: $(cat html.tsv)"
$COUNT nrows.m8 html.tsv 1,2,3,4,5,6 mismatch=7 > html.cmp || { fail "HTML mismatches differ"; cat html.cmp >&2; }

# No count column: no backtraces in the search's result.
expect_status 0 "$QUELMO" easy-search q.fa "$PROTEINS" plain.m8 tmpp --threads 2 \
    --format-output query,target,evalue --remove-tmp-files 0
grep -q "Alignment backtraces will be computed" out && fail "backtraces computed for query,target,evalue"
[ "$(cut -f1,2 plain.m8 | sort)" = "$(cut -f1,2 rows.m8 | sort)" ] || fail "query,target,evalue found other hits"
result=$(dirname "$(find tmpp -name result.dbtype | head -1)")/result
python3 "$HERE/../pipeline/dbtool.py" dump "$result" | grep -v '^== ' | awk -F'\t' 'NF != 10' > wide
[ -s "$result.index" ] && [ ! -s wide ] || fail "the result of query,target,evalue has other than 10 columns: $(head -2 wide)"
finish
