#!/bin/bash
# unpackdb writes one file per entry, named by accession or key, plain or
# gzip; names from the lookup never leave the output folder; a failed write
# ends the command with status 1.
. "$QUELMO_E2E_LIB"

printf '>P12345 one\nACDE\n>Q9 two\nKLMN\n' > in.fa
expect_status 0 "$QUELMO" createdb in.fa db --shuffle 0
expect_status 0 "$QUELMO" unpackdb db files
printf 'ACDE\n' > want1; printf 'KLMN\n' > want2
expect_same files/P12345 want1
expect_same files/Q9 want2

expect_status 0 "$QUELMO" unpackdb db out2/ --unpack-suffix .fasta
expect_same out2/P12345.fasta want1
expect_status 0 "$QUELMO" unpackdb db gz --unpack-suffix .gz
gzip -dc gz/Q9.gz > q9; expect_same q9 want2

expect_status 0 "$QUELMO" unpackdb db keys --unpack-name-mode 0
expect_same keys/0 want1
expect_same keys/1 want2

# Accessions are cleaned to plain names; "." and ".." are refused, so nothing
# is written outside the folder.
mkdir -p safe
printf '0\ta/b:c\t0\n1\t..\t0\n' > db.lookup
expect_status 1 "$QUELMO" unpackdb db safe
expect_same safe/a@b@c want1
expect_contains err "as a file name"
[ -e KLMN ] || [ -e ../KLMN ] && fail "escaped the folder"
printf '0\t../../escape\t0\n1\t/abs.gz\t0\n' > db.lookup
expect_status 0 "$QUELMO" unpackdb db safe2
expect_same safe2/..@..@escape want1
gzip -dc safe2/@abs.gz > abs; expect_same abs want2
[ -e "$T/../escape" ] && fail "escaped with ../"

# An accession ending in .gz gives a gzip file without a suffix.
printf '0\tx.gz\t0\n1\ty\t0\n' > db.lookup
expect_status 0 "$QUELMO" unpackdb db acc
gzip -t acc/x.gz || fail "x.gz is not gzip"

# An existing file is replaced; a directory in the way is reported and left,
# and that is not a failure; a link in the way is replaced, its target kept.
mkdir -p rep/y; printf 'old' > rep/x.gz; printf 'keep' > target; ln -s "$T/target" rep/link_target
printf '0\tx.gz\t0\n1\ty\t0\n' > db.lookup
expect_status 0 "$QUELMO" unpackdb db rep
expect_contains err "Cannot open directory rep/y for writing"
[ -d rep/y ] || fail "directory removed"
printf '0\tlink_target\t0\n1\ty2\t0\n' > db.lookup
expect_status 0 "$QUELMO" unpackdb db rep
[ "$(cat target)" = keep ] || fail "wrote through a link"
expect_same rep/link_target want1

# Two entries that would be written under one name are refused before
# anything is written, naming both, and an older file of that name stays.
# One case per line: the lookup (printf %b) | message.
mkdir -p same && printf 'older' > same/x.fa
while IFS="|" read -r lookup message; do
  printf '%b' "$lookup" > db.lookup
  expect_status 1 "$QUELMO" unpackdb db same
  expect_contains err "$message"
  [ "$(ls same)" = x.fa ] && [ "$(cat same/x.fa)" = older ] || fail "the lookup '$lookup' changed same/: $(ls same)"
done <<'CASES'
0\tx.fa\t0\n1\tx.fa\t0\n|Entries 0 ("x.fa") and 1 ("x.fa") would both be written to same/x.fa: nothing was written
0\ta/x.fa\t0\n1\ta@x.fa\t0\n|Entries 0 ("a/x.fa") and 1 ("a@x.fa") would both be written to same/a@x.fa
CASES
# The same from an archive with a/x.fa and b/x.fa, into a new folder.
mkdir -p a b && printf '>s\nAC\n' > a/x.fa && printf '>t\nKL\n' > b/x.fa && tar cf dup.tar a/x.fa b/x.fa
expect_status 0 "$QUELMO" tar2db dup.tar dupdb
expect_status 1 "$QUELMO" unpackdb dupdb dupout
expect_contains err 'Entries 0 ("x.fa") and 1 ("x.fa") would both be written to dupout/x.fa'
[ -z "$(ls -A dupout 2>/dev/null)" ] || fail "unpackdb of two entries named x.fa wrote $(ls -A dupout)"

rm db.lookup
expect_status 0 "$QUELMO" unpackdb db nolookup
expect_contains out "No lookup file for db found, using key-based file naming"
expect_same nolookup/1 want2

# A folder that cannot be made.
printf 'x' > afile
expect_status 1 "$QUELMO" unpackdb db afile/sub
expect_contains err "afile/sub"

# A full file system, simulated by a file size limit (SIGXFSZ ignored, so
# the write fails with EFBIG): reported, partial files removed, status 1.
head -c 5000 /dev/zero | tr '\0' 'A' | sed 's/^/>big\n/' > big.fa
printf '\n>small\nAC\n' >> big.fa
expect_status 0 "$QUELMO" createdb big.fa bigdb --shuffle 0
mkdir limited
(trap '' XFSZ; ulimit -f 2; "$QUELMO" unpackdb bigdb limited --unpack-name-mode 0 > out 2> err)
[ $? -eq 1 ] || fail "unpackdb ended with status 0 after a failed write"
expect_contains err "Cannot write limited/0: File too large"
[ -e limited/0 ] && fail "partial file left behind"
[ -s limited/1 ] || fail "the other entry was not written"
# An older file of the entry's name stays whole, and nothing is left beside it.
mkdir older && printf 'older file' > older/0
(trap '' XFSZ; ulimit -f 2; "$QUELMO" unpackdb bigdb older --unpack-name-mode 0 > out 2> err)
[ $? -eq 1 ] || fail "unpackdb ended with status 0 after a failed write"
[ "$(cat older/0)" = "older file" ] || fail "the failed write changed the older file older/0"
[ -z "$(find older -name '*.unfinished*')" ] || fail "unpackdb left $(find older -name '*.unfinished*')"
finish
