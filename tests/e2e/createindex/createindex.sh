# createindex attaches a precomputed index to a database: a search through
# the index gives the same result as one without it; nucleotide databases
# need a search type and are indexed as reading frames or as pieces (of a
# genome longer than --max-seq-len, whose reads are then found); a profile
# database needs -s. Short k-mers (-k 5) keep the index tables small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" q -v 1
expect_status 0 "$QUELMO" createdb "$PROTEINS" db -v 1
expect_status 0 "$QUELMO" search q db plain tmp -k 5
expect_status 0 "$QUELMO" createindex db tmp -k 5
[ -f db.idx.dbtype ] || fail "no index db.idx"
expect_status 0 "$QUELMO" search q db indexed tmp -k 5
same_db plain indexed

expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/nucl_small.fa" ndb -v 1
expect_status 1 "$QUELMO" createindex ndb tmp
expect_contains out "Database ndb is a nucleotide database."
expect_contains out "Please provide the parameter --search-type 2 (translated) or 3 (nucleotide)"
[ ! -e ndb.idx.dbtype ] || fail "a refused createindex wrote an index"
# Translated: the reading frames are indexed, then removed.
expect_status 0 "$QUELMO" createindex ndb tmpn --search-type 2 --remove-tmp-files 1 -k 5
[ -f ndb.idx.dbtype ] || fail "no index ndb.idx"
ls "$(run_dir tmpn)" | grep -q orfs_aa && fail "--remove-tmp-files 1 left the reading frames"
# Nucleotide: a genome longer than --max-seq-len is indexed as its pieces,
# and a search through the index puts reads of it at their place.
long_genome 15000
expect_status 0 "$QUELMO" createdb long15000.fa gdb -v 1
expect_status 0 "$QUELMO" createdb long15000_reads.fa rdb -v 1
expect_status 0 "$QUELMO" createindex gdb tmpg --search-type 3 -k 11
[ -f gdb.idx.dbtype ] || fail "no index gdb.idx"
expect_status 0 "$QUELMO" search rdb gdb gres tmpg --search-type 3 -k 11
expect_contains out "gdb.idx"
expect_status 0 "$QUELMO" convertalis rdb gdb gres gres.m8 --format-output query,target,qstart,qend,tstart,tend
check_planted gres.m8 long15000.want

# A profile database: refused without -s, accepted with it.
expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/scope_small.fa" small -v 1
expect_status 0 "$QUELMO" search small small aln tmp -a -k 5
expect_status 0 "$QUELMO" result2profile small small aln prof
expect_status 1 "$QUELMO" createindex prof tmpp -k 5
expect_contains err "Please adjust the sensitivity of your target profile index with -s."
expect_status 0 "$QUELMO" createindex prof tmpp -s 7 -k 5
[ -f prof.idx.dbtype ] || fail "no index prof.idx"

# --index-subset leaves the headers (1), the k-mer tables (2) or both out of
# the index: a search through it takes them from the database (the tables
# are built from the sequences the index embeds) and finds what the search
# without the index finds. The search of reading frames or pieces maps its
# hits back through their headers, so an index of them without headers is
# passed by. Each row: target, query database, query FASTA, subset, text that
# shows how the index was taken, search options.
while read -r tdb qdb qfa subset shows opts; do
    [ -n "$tdb" ] || continue
    tag=$tdb$subset
    rm -rf "$tdb.idx" "$tdb.idx".*
    QUELMO_IGNORE_INDEX=1 expect_status 0 "$QUELMO" search "$qdb" "$tdb" "ref_$tag" "tmp_ref_$tag" $opts
    expect_status 0 "$QUELMO" convertalis "$qdb" "$tdb" "ref_$tag" "ref_$tag.m8"
    QUELMO_IGNORE_INDEX=1 expect_status 0 "$QUELMO" easy-search "$qfa" "$tdb" "eref_$tag.m8" "tmp_eref_$tag" $opts
    [ -s "ref_$tag.m8" ] || fail "row $tag: the search without an index found nothing"

    expect_status 0 "$QUELMO" createindex "$tdb" "tmp_ci_$tag" $opts --index-subset "$subset"
    [ -f "$tdb.idx.dbtype" ] || { fail "row $tag: no index"; continue; }
    expect_status 0 "$QUELMO" search "$qdb" "$tdb" "sub_$tag" "tmp_sub_$tag" $opts
    cat out err > "log_$tag"
    expect_contains "log_$tag" "$(echo "$shows" | tr _ ' ')"
    expect_status 0 "$QUELMO" convertalis "$qdb" "$tdb.idx" "sub_$tag" "sub_$tag.m8"
    expect_same "ref_$tag.m8" "sub_$tag.m8"
    expect_status 0 "$QUELMO" easy-search "$qfa" "$tdb" "esub_$tag.m8" "tmp_esub_$tag" $opts
    expect_same "eref_$tag.m8" "esub_$tag.m8"
done <<ROWS
db q $PROTEINS 1 Index_version: -k 5
db q $PROTEINS 2 Index_version: -k 5
db q $PROTEINS 3 Index_version: -k 5
gdb rdb long15000_reads.fa 1 holds_no_headers --search-type 3 -k 11
gdb rdb long15000_reads.fa 2 Index_version: --search-type 3 -k 11
gdb rdb long15000_reads.fa 3 holds_no_headers --search-type 3 -k 11
ndb ndb $QUELMO_FIXTURES/alignment/nucl_small.fa 2 Index_version: --search-type 2 -k 5
ndb ndb $QUELMO_FIXTURES/alignment/nucl_small.fa 3 holds_no_headers --search-type 2 -k 5
ROWS
finish
