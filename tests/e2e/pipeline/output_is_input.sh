# An output that names an input (the same file, one of its index, type or
# header files, or a link to one of them) is refused before anything is
# written: exit 1, the clash on stderr, every input file byte-identical.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/refused.inc"

cp "$PROTEINS" in.fa
expect_status 0 "$QUELMO" createdb in.fa db
expect_status 0 "$QUELMO" createdb in.fa db2
expect_status 0 "$QUELMO" prefilter db db pref -k 5
expect_status 0 "$QUELMO" align db db pref aln
ln -s db_h.index link_to_header_index
ln db hardlink_to_db

CLASH="would overwrite the input file"
refused createdb in.fa in.fa                      "$CLASH in.fa"
refused prefilter db db2 db -k 5                  "$CLASH db"
refused align db db pref pref                     "$CLASH pref"
refused align db db pref db.index                 "$CLASH db.index"
refused compress db db                            "$CLASH db"
refused concatdbs db db2 db2                      "$CLASH db2"
refused rescorediagonal db db pref pref           "$CLASH pref"
refused convert2fasta db db                       "$CLASH db"
refused convert2fasta db db_h                     "$CLASH db_h"
refused convert2fasta db link_to_header_index     "$CLASH db_h.index"
refused convert2fasta db hardlink_to_db           "$CLASH db"
refused db2tar db db                              "$CLASH db"
refused db2tar db db_h.dbtype                     "$CLASH db_h.dbtype"
# An output is built under OUT.unfinished: an input of that name is an input.
expect_status 0 "$QUELMO" cpdb aln o.unfinished
refused filterresult db db o.unfinished o          "$CLASH o.unfinished"
refused convertalis db db o.unfinished o           "$CLASH o.unfinished"
cp in.fa f.unfinished
refused createdb f.unfinished f                    "$CLASH f.unfinished"

# A file of the user's under an output's staging name is not taken either:
# a database, a lookup, a header database (no run of the output left them:
# it would have left its lock file).
STAGED="is built under the name"
expect_status 0 "$QUELMO" cpdb aln u.unfinished
echo mine > l.unfinished.lookup
echo mine > h.unfinished_h
echo mine > t.tsv.unfinished
refused align db db pref u                         "Output u $STAGED u.unfinished and would overwrite u.unfinished"
refused createdb in.fa l                           "would overwrite l.unfinished.lookup"
refused createdb in.fa h                           "would overwrite h.unfinished_h"
refused createtsv db db aln t.tsv                  "would overwrite t.tsv.unfinished"
# An output that is a directory is refused at the start.
mkdir adir
refused align db db pref adir                      "Output adir is a directory"
refused convertalis db db aln adir                 "Output adir is a directory"

# Different names for different files still run.
expect_status 0 "$QUELMO" convert2fasta db out.fa
expect_status 0 "$QUELMO" align db db pref aln2
same_db aln aln2
# What a killed run of the output left under its staging name (beside its
# lock file) is its own: a rerun replaces it and leaves nothing staged.
touch aln3.lock
printf 'cut' > aln3.unfinished.0
printf '1\t0\t4\n' > aln3.unfinished.index.0
# A run that takes and drops the lock meanwhile (moving the name that is no
# database yet) keeps the lock file while those files are there.
expect_status 0 "$QUELMO" mvdb aln3 aln3moved
[ -e aln3.lock ] || fail "mvdb removed the lock file beside a killed run's staged files"
expect_status 0 "$QUELMO" align db db pref aln3
same_db aln aln3
ls | grep -F aln3.unfinished && fail "a rerun left staged files of aln3"
[ -e aln3.lock ] && fail "a rerun left the stale lock of aln3"
finish
