# Failure paths across the pipeline: a missing input, an input of the wrong
# type, an output directory that cannot be written, a truncated gzip FASTA and
# a sequence database whose data file was cut short. Each row must exit 1 with
# its error line and leave no finished-looking output (no OUT.dbtype).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db
expect_status 0 "$QUELMO" createdb "$DNA" dna
expect_status 0 "$QUELMO" prefilter db db pref
expect_status 0 "$QUELMO" align db db pref aln
mkdir cut
cp db.index db.dbtype db_h db_h.index db_h.dbtype cut/
head -c 20000 db > cut/db
gzip -c "$PROTEINS" | head -c 9000 > cut.fa.gz
mkdir unknown && printf '99999\t10\t0\n\0' > unknown/pref && printf '0\t0\t13\n' > unknown/pref.index
cp pref.dbtype unknown/pref.dbtype

# row OUT COMMAND... MESSAGE: exit status 1, MESSAGE on stderr, no OUT.dbtype
row() {
    out=$1 msg=${!#}
    set -- "${@:2:$#-2}"
    expect_status 1 "$QUELMO" "$@"
    expect_contains "$T/err" "$msg"
    [ -e "$out.dbtype" ] && fail "'$*' left $out.dbtype behind"
    return 0
}
row x createdb missing.fa x                   "Input missing.fa does not exist"
row x createdb cut.fa.gz x                    "truncated gzip stream"
row nodir/x createdb "$PROTEINS" nodir/x      "Output directory nodir of nodir/x does not exist"
row x prefilter db missing x                  "Input missing does not exist"
row x prefilter aln db x                      'Input database "aln" has the wrong type (Alignment)'
row x prefilter dna db x                      "can not search nucleotides against amino acids"
row nodir/x prefilter db db nodir/x           "Output directory nodir of nodir/x does not exist"
row x prefilter cut/db db x --threads 1       "Invalid database read"
row x align db db missing x                   "Input missing does not exist"
row x align db db db x                        'Input database "db" has the wrong type (Aminoacid)'
row nodir/x align db db pref nodir/x          "Output directory nodir of nodir/x does not exist"
row x align db db unknown/pref x              "Invalid database read"
row x align cut/db db pref x --threads 1      "Invalid database read"
row x compress missing x                      "Input missing does not exist"
row x concatdbs aln missing x                 "Input missing does not exist"

# A directory without write permission (root ignores permissions: skip there).
if [ "$(id -u)" -ne 0 ]; then
    mkdir ro && chmod 555 ro
    row ro/x createdb "$PROTEINS" ro/x        "for writing"
    row ro/x prefilter db db ro/x             "for writing"
    row ro/x align db db pref ro/x            "for writing"
    chmod 755 ro
fi

# A fatal error met by several threads at once must still exit 1 (not crash).
for i in 1 2 3; do
    row x align cut/db db pref x --threads 16 "Invalid database read"
    row x prefilter cut/db db x --threads 16  "Invalid database read"
done

# A failed createdb removes what it wrote, also when the reader ends the run.
expect_status 1 "$QUELMO" createdb cut.fa.gz left
ls | grep '^left' > .leftover
[ -s .leftover ] && fail "failed createdb left: $(head -3 .leftover)"

# A failed run into the name of an earlier, finished output leaves that output
# whole, type file and all, and no new partial files beside it (the run fails
# after it started writing: a prefilter hit names a target that is not in the
# database).
expect_status 0 "$QUELMO" align db db pref again --threads 1
ls again* > listing.before
md5sum again again.index again.dbtype > sums.before
expect_status 1 "$QUELMO" align db db unknown/pref again --threads 1
ls again* > listing.after
expect_same listing.before listing.after
md5sum again again.index again.dbtype > sums.after
expect_same sums.before sums.after
# A run refused when it opens its inputs (the data file is cut short) writes
# nothing: the earlier output stays whole.
expect_status 0 "$QUELMO" align db db pref kept --threads 1
dump kept >kept.before
expect_status 1 "$QUELMO" align cut/db db pref kept --threads 1
expect_contains "$T/err" "Invalid database read"
dump kept >kept.after
expect_same kept.before kept.after
finish
