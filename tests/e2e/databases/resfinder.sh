#!/bin/bash
# databases: the Resfinder row (.fsa files of a repository archive) from a
# loopback mirror, and archives whose members point outside the run
# directory.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/databases/mirror.inc"

API=www/2.0/repositories/genomicepidemiology/resfinder_db/commit
ARCHIVE=www/genomicepidemiology/resfinder_db/get/master.tar.gz
mkdir -p "$API" "$(dirname "$ARCHIVE")" outside
printf '{"rendered": {"message": {"raw": "x"}}, "hash": "0123abcd", "repository": {"name": "resfinder_db"}, "date": "2024-05-01T10:00:00+00:00", "parents": [{"hash": "ffff"}]}' \
  > "$API/master"

# make_archive NAME:TYPE:CONTENT...: a repository archive; TYPE f is a file,
# l a symbolic link to CONTENT.
make_archive() {
  python3 - "$ARCHIVE" "$@" <<'EOF'
import io, sys, tarfile
with tarfile.open(sys.argv[1], 'w:gz') as t:
    for spec in sys.argv[2:]:
        name, kind, content = spec.split(':', 2)
        info = tarfile.TarInfo(name)
        if kind == 'l':
            info.type, info.linkname = tarfile.SYMTYPE, content
            t.addfile(info)
        else:
            data = content.replace('|', '\n').encode()
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
EOF
}
TOP=genomicepidemiology-resfinder_db-0123abcd
make_archive "$TOP/beta-lactam.fsa:f:>blaTEM-1_1_AY458016|ATGAGTATTCAA|" \
  "$TOP/aminoglycoside.fsa:f:>aac(3)-Ia_1_X15852|ATGTTACGCAGC|>aac(3)-Ib_1_L06157|ATGGGAATCATC|" \
  "$TOP/README.md:f:not a sequence file|" "$TOP/sub/nested.fsa:f:>nested|ACGT|" \
  "$TOP/host.fsa:l:$T/outside/secret.fsa"
printf '>secret\nGGGG\n' > outside/secret.fsa

serve_mirror

# The top-level .fsa files, in name order; the link is not followed.
expect_status 0 "$QUELMO" databases Resfinder res tmp
expect_fasta res '>aac(3)-Ia_1_X15852\nATGTTACGCAGC\n>aac(3)-Ib_1_L06157\nATGGGAATCATC\n>blaTEM-1_1_AY458016\nATGAGTATTCAA\n'
printf '0123abcd\t2024-05-01T10:00:00+00:00\n' > want_version
expect_same res.version want_version
[ -z "$(find tmp/latest/ -name '*.fsa' -o -name fsa -o -name master.tar.gz)" ] || fail "unpacked files left: $(ls tmp/latest)"
[ "$(cat outside/secret.fsa)" = "$(printf '>secret\nGGGG')" ] || fail "the file behind the link changed"

# Members that climb out of the run directory or write through a link: the
# run ends with the unpack message, nothing lands outside, no database.
for bad in "$TOP/../../../escape.fsa:f:>e|ACGT|" "$TOP/../escape.fsa:f:>e|ACGT|"; do
  rm -rf tmp2 res2*
  make_archive "$TOP/good.fsa:f:>g|ACGT|" "$TOP/dir:l:$T/outside" "$TOP/dir/escape.fsa:f:>e|ACGT|" "$bad"
  expect_status 1 "$QUELMO" databases Resfinder res2 tmp2
  expect_contains out "Error: Could not unpack master.tar.gz"
  [ -z "$(find "$T" -name escape.fsa)" ] || fail "a member escaped: $(find "$T" -name escape.fsa)"
  [ ! -e res2.dbtype ] && [ ! -e tmp2/latest/download.done ] || fail "a refused archive gave a database"
done
stop_server
finish
