#!/bin/bash
# The commands that write a script and run it leave no script behind when
# the disk is full (a file may hold no byte, as with a file size limit of 0):
# an empty or cut script would run as nothing, or as another script, on the
# next call. The failure names its cause, and with room again the command
# runs.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../databases/mirror.inc"

printf '10\tMKVLAAGIVGLLLA\n20\tACDE\n' > ex.tsv
printf '1\tmember one\n3\tmember three\n10\tprofile ten\n20\tprofile twenty\n' > ex_h.tsv
printf '1\tMKVLAAGIVGLLLA\n3\tACDE\n10\tMKVLAAGIVGLLLA\n20\tACDE\n' > ex_seq.tsv
printf '10\t10\t90\t1.0\t1e-9\t0\t13\t14\t0\t13\t14\n20\t3\t20\t1.0\t1e-3\t0\t3\t4\t0\t3\t4\n' > ex_aln.tsv
printf '>a\nMKVLAAGIVGLLLA\n>b\nMKILWAALLVTFLAG\n' > t.fa
expect_status 0 "$QUELMO" createdb t.fa tdb -v 1
printf 'a\t21\nb\t32\n' > map.tsv
mirror_taxdump

# Every file below the working directory (scripts included), by name; the
# notes of this test are kept apart in log/.
listing() {
  find . \( -path ./dumpdir -o -path ./www -o -path ./log \) -prune -o -type f -print | LC_ALL=C sort
}
mkdir log

# name|command line
while IFS='|' read -r name args; do
  [ -z "$name" ] && continue
  listing > "log/before_$name"
  # The log goes through a pipe: the limit would stop writes to a file.
  # shellcheck disable=SC2086
  (trap '' XFSZ && ulimit -f 0 && exec "$QUELMO" $args) 2>&1 | tail -5 > "log/full_$name.out"
  rc=${PIPESTATUS[0]}
  [ "$rc" -eq 1 ] || fail "$name on a full disk: exit $rc"
  expect_contains "log/full_$name.out" "File too large"
  listing > "log/after_$name"
  cmp -s "log/before_$name" "log/after_$name" ||
      fail "$name on a full disk left files: $(comm -13 "log/before_$name" "log/after_$name" | tr '\n' ' ')"
  # shellcheck disable=SC2086
  expect_status 0 "$QUELMO" $args
done <<ROWS
tsv2exprofiledb|tsv2exprofiledb ex exdb --threads 1
createtaxdb|createtaxdb tdb tmp --ncbi-tax-dump $T/dumpdir --tax-mapping-file $T/map.tsv
ROWS
finish
