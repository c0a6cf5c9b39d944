# A nucleotide pair whose two strands match on one diagonal (a sequence that
# is its own reverse complement): kmersearch writes a line per strand, in
# memory and split into hash ranges alike (the parts on disk keep the
# strands apart); a run whose split ranges come out as one part still writes
# its output database.
. "$QUELMO_E2E_LIB"
python3 - <<'PY'
import random
random.seed(5)
rc = lambda s: s[::-1].translate(str.maketrans('ACGT', 'TGCA'))
x = ''.join(random.choice('ACGT') for _ in range(3000))
p = x + rc(x)
open('t.fa', 'w').write('>pal\n%s\n' % p)
open('q.fa', 'w').write('>palq\n%s\n' % p[1000:5000])
open('short.fa', 'w').write('>short\n%s\n' % p[2700:3300])
PY
expect_status 0 "$QUELMO" createdb t.fa t
expect_status 0 "$QUELMO" createdb q.fa q
expect_status 0 "$QUELMO" kmerindexdb t t --kmer-per-seq 5000
expect_status 0 "$QUELMO" kmersearch q t.linidx whole --kmer-per-seq 5000
# the query's k-mers lie on diagonal 1000 of both strands
[ "$(tr -d '\000' < whole | cut -f 3 | sort -u)" = 1000 ] || fail "not one diagonal: $(tr -d '\000' < whole)"
tr -d '\000' < whole | awk -F'\t' '$2 > 0 { f++ } $2 < 0 { r++ } END { exit !(f == 1 && r == 1) }' ||
    fail "not a line per strand: $(tr -d '\000' < whole)"
for limit in 16K 32K; do
    expect_status 0 "$QUELMO" kmersearch q t.linidx split$limit --kmer-per-seq 5000 --split-memory-limit $limit
    grep -q "Process file into [2-9] parts" out || fail "$limit: no split"
    expect_same whole split$limit
    expect_same whole.index split$limit.index
done
# one part on disk is the output too
expect_status 0 "$QUELMO" createdb short.fa s
expect_status 0 "$QUELMO" kmersearch s t.linidx one --kmer-per-seq 300 --split-memory-limit 4K
expect_contains out "Process file into 1 parts"
expect_contains out "need to split"
expect_status 0 "$QUELMO" kmersearch s t.linidx onewhole --kmer-per-seq 300
[ -f one.dbtype ] || fail "one part split wrote no output database"
expect_same onewhole one
ls one_tmp_* >/dev/null 2>&1 && fail "part files left behind"
finish
