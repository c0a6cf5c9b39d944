#!/bin/bash
# Bad input ends with status 1, a clear message, and no output that looks
# finished: no new type file (workflows resume on it), no data, no source;
# a type file that was there before stays as it was. A damaged FASTQ record
# is such input on every path (file, gzip, link mode, threads, standard
# input, database entry), named by file and record number.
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
# FASTQ of 200 reads whose record 100 has a quality one shorter than its
# sequence; one whose first quality is one longer; 59 FASTA records before
# the same damage, so that the reader takes over from the parallel blocks.
fastq() { # damaged record, its quality length
    for i in $(seq 1 200); do
        q=IIIIIIIIIIII; [ "$i" = "$1" ] && q=$(printf '%*s' "$2" '' | tr ' ' I)
        printf '@r%d\nACGTACGTACGT\n+\n%s\n' "$i" "$q"
    done
}
fastq 100 11 > short100.fq
gzip -c short100.fq > short100.fq.gz
fastq 1 13 > long1.fq
{ for i in $(seq 1 59); do printf '>f%d\nACGTACGTACGT\n' "$i"; done; fastq 1 11 | sed 's/^@r1$/@r60/'; } > mixed.fq
mkdir packed && cp long1.fq packed/reads.fq && tar cf reads.tar -C packed reads.fq
expect_status 0 "$QUELMO" tar2db reads.tar packedfq --output-dbtype 12 -v 1
# name | inputs | expected message | options | standard input
rows=(
  "empty_name|empty_name.fa|Fasta entry 0 is invalid||"
  "second_record_empty_name|second_empty_name.fa|Fasta entry 1 is invalid||"
  "no_records|empty.fa|The input files have no entry||"
  "only_junk|junk.fa empty.fa|Please check your input files||"
  "missing_input|does_not_exist.fa|does_not_exist.fa||"
  "directory_input|folder|File folder is a directory||"
  "fastq_short_quality|short100.fq|Could not read short100.fq: FASTQ record 100 (r100): its quality is not as long as its sequence||"
  "fastq_long_first_quality|long1.fq|Could not read long1.fq: FASTQ record 1 (r1): its quality is not as long as its sequence||"
  "fastq_gzip|short100.fq.gz|Could not read short100.fq.gz: FASTQ record 100 (r100)||"
  "fastq_link_mode|short100.fq|Could not read short100.fq: FASTQ record 100 (r100)|--createdb-mode 1|"
  "fastq_threads|short100.fq|Could not read short100.fq: FASTQ record 100 (r100)|--threads 4|"
  "fastq_after_fasta_blocks|mixed.fq|Could not read mixed.fq: FASTQ record 60 (r60)|--threads 4|"
  "fastq_stdin|stdin|Could not read standard input: FASTQ record 100 (r100)||short100.fq"
  "fastq_database_entry|packedfq|Could not read reads.fq (entry 0 of packedfq): FASTQ record 1 (r1)||"
)
for row in "${rows[@]}"; do
    IFS='|' read -r name inputs msg options feed <<< "$row"
    # A type file from an earlier run is neither taken for this one's nor
    # removed by its failure.
    printf '\1\0\0\0' > "$name.dbtype"
    # Small blocks: the parallel reader cuts the FASTA part of mixed.fq.
    # shellcheck disable=SC2086
    QUELMO_CREATEDB_BLOCK_SIZE=64 expect_status 1 "$QUELMO" createdb $inputs "$name" $options < "${feed:-/dev/null}"
    expect_contains err "$msg"
    [ "$name" = missing_input ] || [ "$name" = directory_input ] || no_output "$name"
    [ "$(od -An -tx1 "$name.dbtype" | tr -d ' ')" = 01000000 ] || fail "$name.dbtype was changed"
    ls "$name".unfinished* 2>/dev/null | grep -q . && fail "$name: staged files left behind"
    rm -f "$name.dbtype"
done

# A damaged first record leaves an older database of the name as it was;
# the workflows stop at their createdb step instead of going on without it.
printf ">ok\nACGT\n" > good.fa
expect_status 0 "$QUELMO" createdb good.fa older
mkdir before && cp -P older* before/
expect_status 1 "$QUELMO" createdb long1.fq older
for f in before/*; do expect_same "$f" "${f#before/}"; done
[ "$(ls older* | wc -l)" = "$(ls before | wc -l)" ] || fail "the failed run added files beside the older database"
expect_status 1 "$QUELMO" easy-search short100.fq short100.fq hits.m8 tmp --search-type 3
expect_contains err "FASTQ record 100 (r100): its quality is not as long as its sequence"
[ -e hits.m8 ] && fail "easy-search wrote a table from a damaged input"
expect_status 1 "$QUELMO" easy-cluster short100.fq clu tmp
expect_contains err "FASTQ record 100 (r100): its quality is not as long as its sequence"
ls clu_* 2>/dev/null | grep -q . && fail "easy-cluster wrote outputs from a damaged input"

# Both inputs are named in the no-entry report.
expect_status 1 "$QUELMO" createdb empty.fa junk.fa none
expect_contains err " - empty.fa"
expect_contains err " - junk.fa"
finish
