# A nucleotide search maps hits through the headers of what it searches: a
# query that it takes apart into strands first gets headers of its own
# entries, so an ORF database or a FASTA whose headers look like ORF header
# lines is searched as it is; a target (or a query with --strand 1) whose
# headers place entries on other sequences is refused, naming the entry.
. "$QUELMO_E2E_LIB"
DNA="$QUELMO_FIXTURES/pipeline/dna_pipeline.fa"

expect_status 0 "$QUELMO" createdb "$DNA" contigs -v 1
expect_status 0 "$QUELMO" extractorfs contigs orfs --min-length 100 -v 1
expect_status 0 "$QUELMO" convert2fasta orfs orfs.fa -v 1

# Every ORF is found whole at the place its header gives on its contig.
expect_status 0 "$QUELMO" search orfs contigs res tmp --search-type 3 -k 12 -v 1
expect_status 0 "$QUELMO" convertalis orfs contigs res res.m8 --format-output query,target,fident,tstart,tend -v 1
awk -F'\t' 'FILENAME == ARGV[1] { name[$1] = $2; next }
    FILENAME == ARGV[2] { if (/^>/) { split(substr($0, 2), w, /[ \t]/); n++
        from = w[2] + 0; sign = substr(w[2], length(from "") + 1, 1); d = substr(w[2], length(from "") + 2) + 0
        to = sign == "+" ? from + d : from - d; lo = (from < to ? from : to) + 1; hi = (from < to ? to : from) + 1
        want[w[1] "\t" name[w[1]] "\t1.000\t" lo "\t" hi] = 1 } next }
    { seen[$1 "\t" $2 "\t" $3 "\t" ($4 < $5 ? $4 : $5) "\t" ($4 < $5 ? $5 : $4)] = 1 }
    END { for (k in want) if (!(k in seen)) { print k; bad = 1 } if (n == 0) { print "no ORFs"; bad = 1 } exit bad }' \
    contigs.lookup orfs.fa res.m8 > orfs.missing || fail "ORFs not found at their place: $(head -3 orfs.missing)"

# A FASTA whose first header reads like an ORF header line.
awk 'NR == 1 { print ">1 0+100"; next } { print }' "$DNA" > odd.fa
expect_status 0 "$QUELMO" createdb odd.fa odd -v 1
expect_status 0 "$QUELMO" search odd contigs res_odd tmp_odd --search-type 3 -k 12 -v 1
expect_status 0 "$QUELMO" convertalis odd contigs res_odd odd.m8 --format-output query,target,fident,qstart,qend,tstart,tend -v 1
grep -qP '^1\tchr1frag_0_799\t1.000\t1\t800\t1\t800$' odd.m8 || fail "the entry with an ORF-like header did not find itself: $(head -2 odd.m8)"

# Refused where the search reads the headers as places: as target, and as a
# query with --strand 1; also the pieces splitsequence cuts.
expect_status 0 "$QUELMO" splitsequence contigs pieces --max-seq-len 300 --sequence-overlap 50 -v 1
while IFS='|' read -r args db entry header; do
    # shellcheck disable=SC2086
    expect_status 1 "$QUELMO" search $args res_bad tmp_bad --search-type 3 -k 12 -v 1
    expect_contains err "$db holds pieces of other sequences: the header of its entry $entry ('$header') places it"
    [ ! -e res_bad.dbtype ] || fail "search $args wrote a result"
done <<ROWS
contigs orfs|orfs|0|$(head -1 orfs.fa | cut -c2-)
contigs odd|odd|0|1 0+100
contigs pieces|pieces|0|0	0+299
pieces contigs --strand 1|pieces|0|0	0+299
orfs contigs --strand 1|orfs|0|$(head -1 orfs.fa | cut -c2-)
ROWS
finish
