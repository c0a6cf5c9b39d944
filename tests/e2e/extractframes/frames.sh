#!/bin/bash
# extractframes: the six frames with forward-strand positions in their ORF
# headers, translated frames cut to whole codons, frame selection, case kept,
# renumbering and lookup, the same output on 1 and many threads, and a
# database smaller than the thread count.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"
dump() { python3 "$DBTOOL" dump "$1" | paste - -; }

printf '>a\nACGTACGTAC\n>b\nACGU\n>c\nAC\n' > f.fa
expect_status 0 "$QUELMO" createdb f.fa f -v 1 --dbtype 2
expect_status 0 "$QUELMO" extractframes f fr
cat > want_h <<'W'
== 0	0	0+9
== 1	0	1+8
== 2	0	2+7
== 3	0	9-9
== 4	0	8-8
== 5	0	7-7
== 6	1	0+3
== 7	1	1+2
== 8	1	2+1
== 9	1	3-3
== 10	1	2-2
== 11	1	1-1
== 12	2	0+1
== 13	2	1-0
== 14	2	1-1
== 15	2	0-0
W
dump fr_h > got_h
expect_same got_h want_h
cat > want <<'W'
== 0	ACGTACGTAC
== 1	CGTACGTAC
== 2	GTACGTAC
== 3	GTACGTACGT
== 4	TACGTACGT
== 5	ACGTACGT
== 6	ACGU
== 7	CGU
== 8	GU
== 9	ACGT
== 10	CGT
== 11	GT
== 12	AC
== 13	C
== 14	GT
== 15	T
W
dump fr > got
expect_same got want
[ "$(python3 "$DBTOOL" type fr)" = 1 ] || fail "untranslated frames are not nucleotides"

# Translated: whole codons only; 4 residues give frames 1 and 2 per strand, 2 none.
expect_status 0 "$QUELMO" extractframes f ft --translate 1
cat > want_t <<'W'
== 0	0	0+8
== 1	0	1+8
== 2	0	2+5
== 3	0	9-8
== 4	0	8-8
== 5	0	7-5
== 6	1	0+2
== 7	1	1+2
== 8	1	3-2
== 9	1	2-2
W
dump ft_h > got_t
expect_same got_t want_t
printf '== 0\tTYV\n== 1\tRTY\n== 2\tVR\n== 3\tVRT\n== 4\tYVR\n== 5\tTY\n== 6\tT\n== 7\tR\n== 8\tT\n== 9\tR\n' > want_tp
dump ft > got_tp
expect_same got_tp want_tp
[ "$(python3 "$DBTOOL" type ft)" = 0 ] || fail "translated frames are not amino acids"

# Reverse frame 1 only ("4" and " 2" ignored); case is kept; with a lookup.
printf '>l\natgAAAaTG\n' > l.fa
expect_status 0 "$QUELMO" createdb l.fa l -v 1 --dbtype 2
expect_status 0 "$QUELMO" extractframes l lr --forward-frames "" --reverse-frames "1,4, 2" --create-lookup 1
printf '== 0\tCAtTTTcat\n' > want_lr
dump lr > got_lr
expect_same got_lr want_lr
printf '== 0\t0\t8-8\n' > want_lrh
dump lr_h > got_lrh
expect_same got_lrh want_lrh
printf '0\t0\t0\n' > want_lookup
expect_same lr.lookup want_lookup
expect_status 0 "$QUELMO" extractframes l lt --forward-frames 1 --reverse-frames "" --translate 1
printf '== 0\tmKm\n' > want_lt
dump lt > got_lt
expect_same got_lt want_lt
rm l.lookup
expect_status 1 "$QUELMO" extractframes l nolookup --create-lookup 1
expect_contains err "l.lookup"
# Found before the renumbering starts (not while the headers are renumbered
# from files the failed run removes), and no part of the output left.
! grep -qF 'replaced' err || fail "the missing lookup ended the run while it renumbered: $(grep -F replaced err)"
[ -z "$(ls -d nolookup* 2>/dev/null)" ] || fail "a run without the input's lookup left $(ls -d nolookup*)"

awk 'BEGIN { srand(11); for (i = 0; i < 80; i++) { s = ""; n = int(rand() * 300);
     for (j = 0; j < n; j++) s = s substr("ACGTacgtN", 1 + int(rand() * 9), 1); print ">s" i; print s } }' > many.fa
expect_status 0 "$QUELMO" createdb many.fa many -v 1 --dbtype 2
for mode in 0 1; do
    expect_status 0 "$QUELMO" extractframes many m1_$mode --translate $mode --threads 1
    expect_status 0 "$QUELMO" extractframes many m8_$mode --translate $mode --threads 8
    for f in "" .index _h _h.index; do expect_same "m1_$mode$f" "m8_$mode$f"; done
done
printf '>t\nA\n' > tiny.fa
expect_status 0 "$QUELMO" createdb tiny.fa tiny -v 1 --dbtype 2
expect_status 0 "$QUELMO" extractframes tiny tinyo --threads 16
printf '== 0\tA\n== 1\tT\n' > want_tiny
dump tinyo > got_tiny
expect_same got_tiny want_tiny
finish
