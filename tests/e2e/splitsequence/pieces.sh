#!/bin/bash
# splitsequence: piece positions and ORF headers (also mapped back through a
# reverse frame), linked and copied pieces (read as sequences by the readers
# that check them), compressed input copied, the piece
# count of very long sequences, refused steps, lookup, threads.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"
dump() { python3 "$DBTOOL" dump "$1" | paste - -; }
# Sequences as a reader sees them: stored length - 2 residues.
pieces() { "$QUELMO" convert2fasta "$1" "$1.fa" -v 1 && grep -v '^>' "$1.fa"; }

python3 -c "
import random
random.seed(5)
for name, n in (('long', 25000), ('mid', 9800), ('short', 500)):
    print('>' + name); print(''.join(random.choice('ACGT') for _ in range(n)))
" > s.fa
expect_status 0 "$QUELMO" createdb s.fa s -v 1
expect_status 0 "$QUELMO" splitsequence s sp
printf '0\t0\t10002\n1\t9700\t10002\n2\t19400\t5602\n3\t25002\t9802\n4\t34702\t102\n5\t34804\t502\n' > want_index
expect_same sp.index want_index
[ "$(readlink sp)" = "$T/s" ] || fail "linked pieces do not share the input's data"
cat > want_h <<'W'
== 0	0	0+9999
== 1	0	9700+9999
== 2	0	19400+5599
== 3	1	0+9799
== 4	1	9700+99
== 5	2	0+499
W
dump sp_h > got_h
expect_same got_h want_h
python3 -c "
import sys
seqs = [l.strip() for l in open('s.fa') if not l.startswith('>')]
for s, p, n in ((0, 0, 10000), (0, 9700, 10000), (0, 19400, 5600), (1, 0, 9800), (1, 9700, 100), (2, 0, 500)):
    print(seqs[s][p:p + n])
" > want_pieces
pieces sp > got_pieces
expect_same got_pieces want_pieces

# Copied pieces are the same; compressed input is copied, not linked.
expect_status 0 "$QUELMO" splitsequence s sc --sequence-split-mode 0
[ -L sc ] && fail "split mode 0 linked the data"
pieces sc > got_copied
expect_same got_copied want_pieces
expect_status 0 "$QUELMO" createdb s.fa z -v 1 --compressed 1
expect_status 0 "$QUELMO" splitsequence z zp -v 2
expect_contains out "is compressed: its pieces are copied instead of linked"
[ -L zp ] && fail "pieces of a compressed input point into compressed data"
pieces zp > got_z
expect_same got_z want_pieces
expect_status 0 "$QUELMO" splitsequence s lc --compressed 1 -v 2
expect_contains out "cannot be combined with compression"

# Headers kept as they are.
expect_status 0 "$QUELMO" splitsequence s sh --headers-split-mode 1
printf '== 0\tlong\n== 1\tlong\n== 2\tlong\n== 3\tmid\n== 4\tmid\n== 5\tshort\n' > want_sh
dump sh_h > got_sh
expect_same got_sh want_sh

# Pieces of a reverse frame are placed on the contig and cover exactly their
# residues: the piece at 9700 of the 25000-residue reverse frame is 15299..5300.
expect_status 0 "$QUELMO" extractframes s fr --forward-frames 1 --reverse-frames 1
expect_status 0 "$QUELMO" splitsequence fr frp
grep -q "^0	15299-9999$" frp_h || fail "reverse piece header: $(sed -n 5p frp_h)"
grep -q "^0	24999-9999$" frp_h || fail "first reverse piece header missing"
grep -q "^0	5599-5599$" frp_h || fail "last reverse piece header missing"

# A reader that checks its sequence entries takes every piece as its
# residues: linked into copied or linked FASTA entries or into frames, and
# copied (a padded copy holds the same letters).
expect_status 0 "$QUELMO" createdb s.fa sl -v 1 --createdb-mode 1
expect_status 0 "$QUELMO" splitsequence sl slp
sort want_pieces > want_sorted
pieces slp | sort > got_slp
expect_same got_slp want_sorted
for db in sp sc slp frp; do
    expect_status 0 "$QUELMO" makepaddedseqdb $db ${db}_pad -v 1
    pieces $db | sort > got_$db
    pieces ${db}_pad | sort > got_${db}_pad
    expect_same got_${db}_pad got_$db
done

# Nothing longer than the limit: the output is the input, linked.
expect_status 0 "$QUELMO" splitsequence s same --max-seq-len 30000
for f in "" .index .dbtype _h _h.index _h.dbtype .lookup .source; do
    [ "$(readlink "same$f")" = "$T/s$f" ] || fail "same$f is not a link to s$f"
done

# A step of 0 or less is refused.
expect_status 1 "$QUELMO" splitsequence s bad --sequence-overlap 10000
expect_contains err "must be at least 0 and smaller than --max-seq-len"
expect_status 1 "$QUELMO" splitsequence s bad --max-seq-len 100 --sequence-overlap 200

# 2^24 + 1 residues with a step of 8192: the quotient is not exact, so a
# 2049th piece holds the last residue.
python3 -c "print('>big'); print('A' * (2**24) + 'C')" > big.fa
expect_status 0 "$QUELMO" createdb big.fa big -v 1
expect_status 0 "$QUELMO" splitsequence big bigp --max-seq-len 8192 --sequence-overlap 0
[ "$(wc -l < bigp.index)" -eq 2049 ] || fail "$(wc -l < bigp.index) pieces of 2^24+1 residues, expected 2049"
[ "$(tail -n 1 bigp.index)" = "$(printf '2048\t16777216\t3')" ] || fail "last piece: $(tail -n 1 bigp.index)"

# Lookup, and 1 against 8 threads; a database smaller than the thread count.
expect_status 0 "$QUELMO" splitsequence s l1 --max-seq-len 700 --sequence-overlap 50 --create-lookup 1 --threads 1
expect_status 0 "$QUELMO" splitsequence s l8 --max-seq-len 700 --sequence-overlap 50 --create-lookup 1 --threads 8
for f in .index .lookup _h _h.index; do expect_same "l1$f" "l8$f"; done
[ "$(tail -n 1 l1.lookup)" = "$(printf '55\t2\t0')" ] || fail "last lookup line: $(tail -n 1 l1.lookup)"
printf '>t\nACG\n' > tiny.fa
expect_status 0 "$QUELMO" createdb tiny.fa tiny -v 1
expect_status 0 "$QUELMO" splitsequence tiny tinyp --max-seq-len 2 --sequence-overlap 0 --threads 16
printf '== 0\t0\t0+1\n== 1\t0\t2-0\n' > want_tiny
dump tinyp_h > got_tiny
expect_same got_tiny want_tiny

# Profiles cannot be cut by residues.
python3 -c "open('prof', 'wb').write(bytes(25 * 12) + b'\\0')"
printf '0\t0\t301\n' > prof.index; printf '\002\0\0\0' > prof.dbtype
printf 'p\n\0' > prof_h; printf '0\t0\t3\n' > prof_h.index; printf '\014\0\0\0' > prof_h.dbtype
expect_status 1 "$QUELMO" splitsequence prof profp --max-seq-len 10 --sequence-overlap 2
expect_contains err "is a profile database"
finish
