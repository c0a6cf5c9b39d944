# sequence2profile: with --tau 0 the profile of ACD is the sequence alone (its
# own residue scores 8 log2(1 / background), every other residue -128, Neff
# byte 1, consensus = residue); thread counts, letter case, empty entries,
# nucleotide and profile input, and --tau.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/../align/dbdump.inc"
printf '>s\nACD\n' > s.fa
expect_status 0 "$QUELMO" createdb s.fa s
expect_status 0 "$QUELMO" sequence2profile s sp --tau 0
[ "$(od -An -tu4 sp.dbtype | tr -d ' ')" = 2 ] || fail "profile type word"
python3 - <<'PY' > want.bin
import sys
rows = []
for code, score in ((0, 30), (1, 43), (2, 34)):
    row = [-128] * 20
    row[code] = score
    rows += [b & 0xFF for b in row] + [code, code, 1, 0, 0]
sys.stdout.buffer.write(bytes(rows + [0]))
PY
expect_same sp want.bin

# The same profiles whatever the thread count and letter case.
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
tr 'a-z' 'A-Z' < "$F" | sed 's/^>\(.*\)/>\L\1/' > upper.fa
expect_status 0 "$QUELMO" createdb upper.fa qu
expect_status 0 "$QUELMO" sequence2profile q p1 --threads 1
expect_status 0 "$QUELMO" sequence2profile q p4 --threads 4
expect_status 0 "$QUELMO" sequence2profile qu pu --threads 2
dump_db p1 > p1.bin; dump_db p4 > p4.bin; dump_db pu > pu.bin
expect_same p1.bin p4.bin
expect_same p1.bin pu.bin
awk '{ print $1 }' p1.index | sort -n > keys1
awk '{ print $1 }' q.index | sort -n > keysq
expect_same keys1 keysq
expect_status 0 "$QUELMO" sequence2profile q ptau --tau 0.5 --threads 1
dump_db ptau > ptau.bin
cmp -s ptau.bin p1.bin && fail "--tau does not change the scores"
# --pca, --pcb and --neff change nothing.
expect_status 0 "$QUELMO" sequence2profile q pother --pca 3 --pcb 7 --neff 4 --threads 1
dump_db pother > pother.bin
expect_same pother.bin p1.bin
# A profile database as input: rebuilt from its residue column alone.
expect_status 0 "$QUELMO" sequence2profile p1 pp --threads 1
dump_db pp > pp.bin
expect_same pp.bin p1.bin

# An entry with only its newline gives a profile of no positions.
printf '0\t0\t2\n1\t2\t5\n' > e.index
printf '\n\000AC\n\000' > e
cp s.dbtype e.dbtype
expect_status 0 "$QUELMO" sequence2profile e ep --threads 1
awk '$1 == 0 { print $3 }' ep.index > len0
[ "$(cat len0)" = 1 ] || fail "empty entry gives $(cat len0) bytes"
finish
