# transitivealign on a small protein search: every derived alignment is
# consistent with its positions and with the real sequences (rows from
# convertalis agree with the sequences and with the stated identity), and the
# output does not depend on the thread count.
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln -a -e 1
expect_status 0 "$QUELMO" transitivealign q aln trans --threads 1
dump_db trans > trans.txt
[ "$(wc -l < trans.txt)" -gt "$(dump_db aln | wc -l)" ] || fail "no derived alignments"
awk -F'\t' 'NF != 11 { print "columns: " $0; exit 1 } {
  bt = $11; q = 0; t = 0;
  while (match(bt, /^[0-9]+[MID]/)) {
    len = substr(bt, 1, RLENGTH - 1) + 0; op = substr(bt, RLENGTH, 1);
    if (op != "D") q += len; if (op != "I") t += len;
    bt = substr(bt, RLENGTH + 1)
  }
  if (bt != "" || q != $6 - $5 + 1 || t != $9 - $8 + 1) { print "span: " $0; exit 1 } }' trans.txt || fail "backtrace spans"
# rows against the sequences; identity = identical columns / columns (within
# one column: the rescoring counts its own alignment length)
expect_status 0 "$QUELMO" convertalis q q trans rows.tsv --format-output qaln,taln,qseq,tseq,qstart,qend,tstart,tend,fident,alnlen
awk -F'\t' '{ q = $1; t = $2; same = 0;
  for (i = 1; i <= length(q); i++) if (substr(q, i, 1) == substr(t, i, 1)) same++;
  gsub("-", "", q); gsub("-", "", t);
  if (q != substr($3, $5, $6 - $5 + 1) || t != substr($4, $7, $8 - $7 + 1)) { print "rows: " $0; exit 1 }
  d = same / $10 - $9; if (d > 0.01 || d < -0.01) { print "identity: " $0; exit 1 } }' rows.tsv || fail "rows and identity"
expect_status 0 "$QUELMO" transitivealign q aln trans8 --threads 8
dump_db trans8 | sort > b; sort trans.txt > a
expect_same a b
ls trans.tmp* > /dev/null 2>&1 && fail "intermediate files left behind"
finish
