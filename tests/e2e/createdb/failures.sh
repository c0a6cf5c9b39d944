#!/bin/bash
# Bad input ends with status 1, a clear message, and no output that looks
# finished: no new type file (workflows resume on it), no data, no source;
# a type file that was there before stays as it was.
. "$QUELMO_E2E_LIB"

no_output() { # name
    for f in "$1" "$1.index" "$1_h" "$1_h.index" "$1_h.dbtype" "$1.lookup" "$1.source"; do
        [ -e "$f" ] && fail "$f left behind"
    done
    ls "$1".[0-9]* "$1"_h.[0-9]* "$1".lookup_tmp* 2>/dev/null | grep -q . && fail "$1: part files left behind"
}

printf '>\nAC\n' > empty_name.fa
printf '>ok\nAC\n>\nGG\n' > second_empty_name.fa
: > empty.fa
printf 'no header at all\n' > junk.fa
mkdir folder
# name | inputs | expected message
rows=(
  "empty_name|empty_name.fa|Fasta entry 0 is invalid"
  "second_record_empty_name|second_empty_name.fa|Fasta entry 1 is invalid"
  "no_records|empty.fa|The input files have no entry"
  "only_junk|junk.fa empty.fa|Please check your input files"
  "missing_input|does_not_exist.fa|does_not_exist.fa"
  "directory_input|folder|File folder is a directory"
)
for row in "${rows[@]}"; do
    IFS='|' read -r name inputs msg <<< "$row"
    # A type file from an earlier run is neither taken for this one's nor
    # removed by its failure.
    printf '\1\0\0\0' > "$name.dbtype"
    # shellcheck disable=SC2086
    expect_status 1 "$QUELMO" createdb $inputs "$name"
    expect_contains err "$msg"
    [ "$name" = missing_input ] || [ "$name" = directory_input ] || no_output "$name"
    [ "$(od -An -tx1 "$name.dbtype" | tr -d ' ')" = 01000000 ] || fail "$name.dbtype was changed"
    ls "$name".unfinished* 2>/dev/null | grep -q . && fail "$name: staged files left behind"
    rm -f "$name.dbtype"
done

# Both inputs are named in the no-entry report.
expect_status 1 "$QUELMO" createdb empty.fa junk.fa none
expect_contains err " - empty.fa"
expect_contains err " - junk.fa"
finish
