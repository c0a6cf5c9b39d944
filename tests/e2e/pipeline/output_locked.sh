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

# A stale lock file (its process is gone) does not block, and is removed.
expect_status 0 "$QUELMO" align db db pref aln
same_db aln aln_ref
expect_status 0 "$QUELMO" createdb "$PROTEINS" db
rm pref.lock caln.lock
ls | grep '\.lock$' >"$T/.locks"
[ -s "$T/.locks" ] && fail "stray lock files: $(cat "$T/.locks")"
finish
