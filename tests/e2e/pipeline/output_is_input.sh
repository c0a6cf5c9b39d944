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

# Different names for different files still run.
expect_status 0 "$QUELMO" convert2fasta db out.fa
expect_status 0 "$QUELMO" align db db pref aln2
same_db aln aln2
finish
