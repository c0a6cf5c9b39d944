# A second writer of an output that another process is writing fails at once
# (exit 1, the lock message) and leaves the other run's files alone: here the
# other writer is flock(1) holding OUT.lock around our command. Without a
# holder the same runs succeed and leave no lock file behind.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/refused.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db
expect_status 0 "$QUELMO" prefilter db db pref -k 5
expect_status 0 "$QUELMO" align db db pref aln
expect_status 0 "$QUELMO" align db db pref aln_ref
expect_status 0 "$QUELMO" compress aln caln
touch db.lock pref.lock aln.lock caln.lock

BUSY="is being written by another process"
refused_run flock db.lock "$QUELMO" createdb "$PROTEINS" db       "Output db $BUSY"
refused_run flock pref.lock "$QUELMO" prefilter db db pref -k 5   "Output pref $BUSY"
refused_run flock aln.lock "$QUELMO" align db db pref aln         "Output aln $BUSY"
refused_run flock aln.lock "$QUELMO" align db db pref aln --threads 8 "Output aln $BUSY"
refused_run flock caln.lock "$QUELMO" compress aln caln           "Output caln $BUSY"
for db in db pref aln caln; do
    [ -e "$db.dbtype" ] || fail "the finished $db lost its type file"
done

# Modules that replace, link over or remove an output outside a writer, and
# the flat outputs a module opens itself, take the lock before they touch it;
# a database that is copied, linked or moved is refused while its own lock
# is held.
expect_status 0 "$QUELMO" cpdb pref other
echo old > flat.txt
echo old > flat.fa
echo old > flat.tar
touch other.lock flat.txt.lock flat.fa.lock flat.tar.lock
# lock | command line | message
while IFS='|' read -r lock cmd msg; do
    # shellcheck disable=SC2086
    refused_run flock "$lock" "$QUELMO" $cmd "$msg"
done <<CASES
other.lock|cpdb db other|Output other $BUSY
other.lock|lndb db other|Output other $BUSY
other.lock|mvdb db other|Output other $BUSY
other.lock|rmdb other|Output other $BUSY
pref.lock|cpdb pref copied|Input pref $BUSY
pref.lock|lndb pref linked|Input pref $BUSY
pref.lock|mvdb pref moved|Input pref $BUSY
flat.txt.lock|result2flat db db aln flat.txt|Output flat.txt $BUSY
flat.fa.lock|convert2fasta db flat.fa|Output flat.fa $BUSY
flat.tar.lock|db2tar db flat.tar|Output flat.tar $BUSY
pref.lock|prefilter db db pref -k 5 --split 2|Output pref $BUSY
CASES
# A database another process is writing is neither copied, linked nor moved.
ls | grep -e '^copied' -e '^linked' -e '^moved' && fail "copied, linked or moved a database that is being written"
# The k-mer split files named after the output are not written either.
touch km.lock
refused_run flock km.lock "$QUELMO" kmermatcher db km --split-memory-limit 10K "Output km $BUSY"
ls | grep -q '^km_split_' && fail "kmermatcher wrote split files of an output it does not hold: $(ls | grep '^km_split_' | tr '\n' ' ')"
rm other.lock flat.txt.lock flat.fa.lock flat.tar.lock km.lock

# A workflow that puts flat outputs in place holds their locks for its whole
# run: with one of them held it stops before it makes anything (no run
# folder, nothing staged) and leaves the older outputs alone.
for f in all_seqs.fasta rep_seq.fasta cluster.tsv; do echo old > "cl_$f"; done
touch cl_rep_seq.fasta.lock
refused_run flock cl_rep_seq.fasta.lock "$QUELMO" easy-cluster "$PROTEINS" cl tmpcl -k 5 "Output cl_rep_seq.fasta $BUSY"
[ -z "$(ls -d tmpcl/* 2>/dev/null)" ] || fail "easy-cluster made a run folder though an output was locked: $(ls tmpcl)"
rm cl_rep_seq.fasta.lock
ls | grep -e '^cl_.*\.lock$' -e '^cl_.*\.unfinished' && fail "easy-cluster left files beside outputs it could not lock"
# So does createtaxdb for the taxonomy files of its database (the mapping's
# lock, taken before the held one, goes with it).
printf 'P1\t9606\n' > tx.map
touch db_taxonomy.lock
refused_run flock db_taxonomy.lock "$QUELMO" createtaxdb db tmptx --ncbi-tax-dump "$QUELMO_FIXTURES/taxonomy" \
    --tax-mapping-file tx.map "Output db_taxonomy $BUSY"
[ -z "$(ls -A tmptx 2>/dev/null)" ] || fail "createtaxdb wrote to tmptx though a taxonomy file was locked: $(ls -A tmptx)"
rm db_taxonomy.lock
ls | grep -e '^db_[^h]' && fail "createtaxdb left files beside a database whose taxonomy it could not lock"

# A stale lock file (its process is gone) does not block, and is removed.
expect_status 0 "$QUELMO" align db db pref aln
same_db aln aln_ref
expect_status 0 "$QUELMO" createdb "$PROTEINS" db
rm pref.lock caln.lock
ls | grep '\.lock$' >"$T/.locks"
[ -s "$T/.locks" ] && fail "stray lock files: $(cat "$T/.locks")"
finish
