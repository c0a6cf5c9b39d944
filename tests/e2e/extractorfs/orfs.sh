#!/bin/bash
# extractorfs: ORFs of both strands with their ORF header lines (reverse-strand
# positions counted on the forward strand), edge and frame selection,
# translation, renumbering by contig key with the lookup, the short-contig
# warning, and the same output on 1 and many threads, also for a database
# smaller than the thread count.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"
dump() { python3 "$DBTOOL" dump "$1"; }

printf '>x\nCCCATGAAACCCGGGTTTTAGCC\n' > x.fa
expect_status 0 "$QUELMO" createdb x.fa x -v 1 --dbtype 2
expect_status 0 "$QUELMO" extractorfs x orfs --min-length 1 --threads 1
# Forward frames 2, 1, 2, 3 (in the order their ORFs end), then the reverse
# complement GGCTAAAACCCGGGTTTCATGGG; the flag digit is 1 incomplete start,
# 2 incomplete end, 3 both.
cat > want_h <<'W'
== 0
0	1+2	1
== 1
0	0+17	1
== 2
0	7+14	2
== 3
0	2+20	3
== 4
0	22-2	1
== 5
0	16-14	2
== 6
0	21-20	3
== 7
0	20-20	3
W
dump orfs_h > got_h
expect_same got_h want_h
printf '== 0\nCCA\n== 1\nCCCATGAAACCCGGGTTT\n== 2\nAACCCGGGTTTTAGC\n== 3\nCATGAAACCCGGGTTTTAGCC\n' > want
printf '== 4\nGGC\n== 5\nAACCCGGGTTTCATG\n== 6\nGCTAAAACCCGGGTTTCATGG\n== 7\nCTAAAACCCGGGTTTCATGGG\n' >> want
dump orfs > got
expect_same got want
[ "$(python3 "$DBTOOL" type orfs)" = 1 ] || fail "untranslated ORFs are not nucleotides"
[ "$(python3 "$DBTOOL" type orfs_h)" = 12 ] || fail "ORF headers are not generic"
[ "$(readlink orfs.source)" = "$T/x.source" ] || fail ".source is not linked to the input's"

# Default minimum length 30 codons: nothing here.
expect_status 0 "$QUELMO" extractorfs x none
[ -s none.index ] && fail "ORFs shorter than --min-length were written"

# Start mode 1 needs contig start mode 2; with start mode 0 the combination is
# fine and only ORFs with a complete start remain.
expect_status 1 "$QUELMO" extractorfs x bad --contig-start-mode 1
expect_contains err "Parameter combination is illegal, orf-start-mode 1 can only go with contig-start-mode 2"
expect_status 0 "$QUELMO" extractorfs x complete --min-length 1 --orf-start-mode 0 --contig-start-mode 1
printf '== 0\n0\t4-2\t2\n' > want_c
dump complete_h > got_c
expect_same got_c want_c
# Contig end mode 1 keeps only ORFs ending in a stop codon.
expect_status 0 "$QUELMO" extractorfs x ends --min-length 1 --contig-end-mode 1
grep -q '[23]$' ends_h && fail "ORFs with an incomplete end kept by --contig-end-mode 1"
[ "$(grep -c '[+-]' ends_h)" -eq 3 ] || fail "--contig-end-mode 1 kept $(grep -c '[+-]' ends_h) ORFs, expected 3"

# No forward frames, reverse frame 1 only; "4" and " 2" are ignored.
expect_status 0 "$QUELMO" extractorfs x rev --min-length 1 --forward-frames "" --reverse-frames "1,4, 2"
printf '== 0\n0\t22-2\t1\n== 1\n0\t16-14\t2\n' > want_r
dump rev_h > got_r
expect_same got_r want_r

# Translation: a lower-case letter makes the residue lower case.
printf '>l\natgAAAaTGTTTTAA\n' > l.fa
expect_status 0 "$QUELMO" createdb l.fa l -v 1 --dbtype 2
expect_status 0 "$QUELMO" extractorfs l lt --min-length 1 --forward-frames 1 --reverse-frames "" --translate 1
printf '== 0\nmKmF\n' > want_l
dump lt > got_l
expect_same got_l want_l
[ "$(python3 "$DBTOOL" type lt)" = 0 ] || fail "translated ORFs are not amino acids"

# Short contigs are counted, one or several.
printf '>a\nAC\n>b\nATGAAATAG\n' > s1.fa
printf '>a\nAC\n>b\nA\n' > s2.fa
expect_status 0 "$QUELMO" createdb s1.fa s1 -v 1 --dbtype 2
expect_status 0 "$QUELMO" createdb s2.fa s2 -v 1 --dbtype 2
expect_status 0 "$QUELMO" extractorfs s1 s1o --min-length 1 -v 2
expect_contains out "1 input sequence was shorter than 3 nucleotides"
expect_status 0 "$QUELMO" extractorfs s2 s2o --min-length 1 -v 2
expect_contains out "2 input sequences were shorter than 3 nucleotides"
expect_status 0 "$QUELMO" extractorfs x x2 --min-length 1 -v 2
grep -q "shorter than 3" out && fail "short-sequence warning without short sequences"

# Contig keys 7 and 3 (written in that order): the ORFs of contig 3 come first
# and the lookup names their contig and its file number.
printf 'ATGAAATAG\n\0ATGCCCTAG\n\0' > k
printf '7\t0\t11\n3\t11\t11\n' > k.index
printf '\001\0\0\0' > k.dbtype
printf 'c7\n\0c3\n\0' > k_h
printf '7\t0\t4\n3\t4\t4\n' > k_h.index
printf '\014\0\0\0' > k_h.dbtype
printf '3\tc3\t5\n7\tc7\t6\n' > k.lookup
expect_status 0 "$QUELMO" extractorfs k ko --min-length 2 --forward-frames 1 --reverse-frames "" --create-lookup 1
printf '== 0\nATGCCC\n== 1\nATGAAA\n' > want_k
dump ko > got_k
expect_same got_k want_k
printf '0\t3\t5\n1\t7\t6\n' > want_lookup
expect_same ko.lookup want_lookup
printf '== 0\n3\t0+5\t1\n== 1\n7\t0+5\t1\n' > want_kh
dump ko_h > got_kh
expect_same got_kh want_kh
# Without an input lookup the run ends after the ORFs were written, and
# leaves none of them.
rm k.lookup
expect_status 1 "$QUELMO" extractorfs k nolookup --min-length 2 --create-lookup 1
expect_contains err "k.lookup"
# Found before the renumbering starts (not while the headers are renumbered
# from files the failed run removes), and no part of the output left.
! grep -qF 'replaced' err || fail "the missing lookup ended the run while it renumbered: $(grep -F replaced err)"
[ -z "$(ls -d nolookup* 2>/dev/null)" ] || fail "a run without the input's lookup left $(ls -d nolookup*)"

# Many contigs: 1 and 8 threads give the same files; a database of fewer
# bytes than threads works.
awk 'BEGIN { srand(7); for (i = 0; i < 60; i++) { s = ""; n = 20 + int(rand() * 400);
     for (j = 0; j < n; j++) s = s substr("ACGTN", 1 + int(rand() * 4.05), 1); print ">c" i; print s } }' > many.fa
expect_status 0 "$QUELMO" createdb many.fa many -v 1 --dbtype 2
expect_status 0 "$QUELMO" extractorfs many m1 --min-length 5 --threads 1
expect_status 0 "$QUELMO" extractorfs many m8 --min-length 5 --threads 8
for f in "" .index _h _h.index; do expect_same "m1$f" "m8$f"; done
printf '>t\nATG\n' > tiny.fa
expect_status 0 "$QUELMO" createdb tiny.fa tiny -v 1 --dbtype 2
expect_status 0 "$QUELMO" extractorfs tiny tinyo --min-length 1 --threads 16
printf '== 0\nATG\n== 1\nCAT\n' > want_t
dump tinyo > got_t
expect_same got_t want_t

# The output may not overwrite the input.
expect_status 1 "$QUELMO" extractorfs x x --min-length 1
expect_contains err "would overwrite the input"
dump x | grep -q CCCATG || fail "input damaged by a refused run"
finish
