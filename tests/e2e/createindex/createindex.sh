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
finish
