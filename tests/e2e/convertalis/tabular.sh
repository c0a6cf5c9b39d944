# convertalis hit tables: the default 12 columns, chosen columns checked
# against the sequences, the header line, the fixed 14-column layout, the
# refusals, and the same rows from one thread and from many.
. "$QUELMO_E2E_LIB"
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln -a
expect_status 0 "$QUELMO" align q q pref alnScore

# default: the BLAST-like 12 columns, one line per hit
expect_status 0 "$QUELMO" convertalis q q aln out.m8 --threads 1
hits=$(cat aln.[0-9]* | tr '\0' '\n' | grep -c .)
[ "$(wc -l < out.m8)" -eq "$hits" ] || fail "one line per hit: $(wc -l < out.m8) for $hits"
awk -F'\t' 'NF != 12 { print "columns: " $0; exit 1 }
  $1 == $2 && ($3 != "1.000" || $5 != 0 || $6 != 0) { print "self hit: " $0; exit 1 }
  $11 !~ /^[0-9]\.[0-9][0-9][0-9]E[-+][0-9][0-9]+$/ { print "evalue: " $0; exit 1 }' out.m8 || fail "12-column table"
[ ! -e out.m8.index ] && [ ! -e out.m8.dbtype ] || fail "flat output left an index or type file"

# many threads: the same rows (the flat file is grouped by worker)
expect_status 0 "$QUELMO" convertalis q q aln out8.m8 --threads 8
sort out.m8 > a.sorted; sort out8.m8 > b.sorted
expect_same a.sorted b.sorted

# chosen columns: qaln/taln without gaps are the aligned stretches of qseq/tseq
expect_status 0 "$QUELMO" convertalis q q aln rows.tsv \
  --format-output query,target,qaln,taln,cigar,qstart,qend,tstart,tend,qseq,tseq,alnlen,gapopen
awk -F'\t' 'NF != 13 { print "columns: " $0; exit 1 }
  length($3) != length($4) || length($3) != $12 { print "row lengths: " $0; exit 1 }
  { q = $3; t = $4; gsub("-", "", q); gsub("-", "", t);
    if (q != substr($10, $6, $7 - $6 + 1) || t != substr($11, $8, $9 - $8 + 1)) { print "rows: " $0; exit 1 }
    n = gsub(/[ID]/, "&", $5); if (n != $13) { print "gap openings: " $0; exit 1 } }' rows.tsv || fail "alignment rows"
[ "$(wc -l < rows.tsv)" -eq "$hits" ] || fail "row table lines"

# header line with mode 4; an empty column list falls back to the 12 columns
expect_status 0 "$QUELMO" convertalis q q aln head.tsv --format-mode 4 --format-output query,target,evalue,query
[ "$(head -n 1 head.tsv)" = "$(printf 'query\ttarget\tevalue\tquery')" ] || fail "header line: $(head -n 1 head.tsv)"
awk -F'\t' 'NR > 1 && ($1 != $4 || NF != 4) { exit 1 }' head.tsv || fail "repeated keyword column"
# mode 2: 14 columns, lengths last; the fixed 12 columns are its first twelve
expect_status 0 "$QUELMO" convertalis q q aln m2.tsv --format-mode 2
awk -F'\t' 'NF != 14 { exit 1 } $1 == $2 && ($13 != $8 || $14 != $10) { exit 1 }
  $11 !~ /^[0-9]\.[0-9][0-9]E[-+][0-9][0-9]+$/ { exit 1 }' m2.tsv || fail "mode 2 layout"
expect_status 0 "$QUELMO" convertalis q q aln nohead.tsv --format-mode 4 --format-output ""
cut -f 1-12 m2.tsv | sort > m2.sorted; sort nohead.tsv > nohead.sorted
expect_same m2.sorted nohead.sorted

# score-only results: starts of -1 print as 0, and no backtrace is refused
expect_status 0 "$QUELMO" convertalis q q alnScore so.tsv --format-output query,qstart,tstart,nident,gapopen
awk -F'\t' '$2 != 0 || $3 != 0 || $4 != 0 || $5 != 0 { exit 1 }' so.tsv || fail "score-only columns"
expect_status 1 "$QUELMO" convertalis q q alnScore bt.tsv --format-output query,qaln
expect_contains err "Backtrace cigar is missing in the alignment result. Please recompute the alignment with the -a flag."
expect_contains err "Command: quelmo align q q alnScore alnNew -a"

# refusals: unknown keyword (also in mode 2)
expect_status 1 "$QUELMO" convertalis q q aln foo.tsv --format-output query,foo
expect_contains err "Format code foo does not exist."
expect_status 1 "$QUELMO" convertalis q q aln foo.tsv --format-mode 2 --format-output query,foo
expect_contains err "Format code foo does not exist."

# database output: one entry per query, with index and type file
expect_status 0 "$QUELMO" convertalis q q aln outdb --db-output --threads 3
[ -e outdb.index ] && [ -e outdb.dbtype ] || fail "database output files"
[ "$(wc -l < outdb.index)" -eq "$(wc -l < aln.index)" ] || fail "one entry per query"
tr -d '\000' < outdb | sort > c.sorted
expect_same a.sorted c.sorted
finish
