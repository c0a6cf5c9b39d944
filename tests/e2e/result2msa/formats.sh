# result2msa in every output format on a small protein search: row counts and
# widths, headers and identifiers, the A3M rows against the target residues of
# their alignments (also for hits realigned from prefilter lines), the alignment
# fields of mode 6, the Stockholm flat file as hmmbuild reads it, and refusals.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/../align/dbdump.inc"
F="$QUELMO_FIXTURES/alignment/scope_small.fa"
expect_status 0 "$QUELMO" createdb "$F" q
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" align q q pref aln -a
dump_db q > q.txt
dump_db q_h > q_h.txt
dump_db aln > aln.txt

expect_status 0 "$QUELMO" result2msa q q aln fasta --threads 3
expect_contains out "Query database size: 81 type: Aminoacid"
od -An -tu4 fasta.dbtype | grep -qw 11 || fail "aligned FASTA output is not an MSA database"
expect_status 0 "$QUELMO" result2msa q q aln summary --msa-format-mode 3
expect_status 0 "$QUELMO" result2msa q q aln a3m --msa-format-mode 5
expect_status 0 "$QUELMO" result2msa q q aln info --msa-format-mode 6
expect_status 0 "$QUELMO" result2msa q q pref a3mpref --msa-format-mode 5
expect_status 0 "$QUELMO" result2msa q q aln sto --msa-format-mode 4 --skip-query 1 --compressed 1
[ -e sto.index ] && fail "Stockholm output kept its index"
[ -e sto.dbtype ] && fail "Stockholm output has a dbtype"

# Every entry against the query and the alignment lines it came from.
cat > check.py <<'PY'
import sys
def entries(path):
    data = open(path, 'rb').read()
    out = {}
    for line in open(path + '.index'):
        k, off, ln = line.split('\t')
        out[int(k)] = data[int(off):int(off) + int(ln)].decode().rstrip('\0')
    return out
seqs = {k: v.rstrip('\n').upper() for k, v in entries('q').items()}
heads = {k: v for k, v in entries('q_h').items()}
ident = {k: v[:-1].split()[0] for k, v in heads.items()}
def hits(result, k):
    return [l.split('\t') for l in result.get(k, '').splitlines() if int(l.split('\t')[0]) != k]
def records(text):
    recs = []
    for part in text.split('>')[1:]:
        name, _, body = part.partition('\n')
        recs.append((name, body.rstrip('\n')))
    return recs
bad = []
mode, msa, result = sys.argv[1], entries(sys.argv[2]), entries(sys.argv[3])
for k, text in msa.items():
    q = seqs[k]
    hs = hits(result, k)
    if mode == 'summary':
        first, _, text = text.partition('\n')
        if not first.startswith('#cl-%d|Representative=' % k) or ' n=%d ' % (len(hs) + 1) not in first:
            bad.append('summary line of %d: %s' % (k, first))
    recs = records(text)
    if len(recs) != len(hs) + 1:
        bad.append('entry %d has %d rows for %d hits' % (k, len(recs), len(hs)))
        continue
    if mode in ('fasta', 'summary'):
        if recs[0][0] + '\n' != heads[k] or recs[0][1] != q:
            bad.append('query row of %d' % k)
        for (name, row), h in zip(recs[1:], hs):
            if name + '\n' != heads[int(h[0])] or len(row) != len(q):
                bad.append('row %s of %d' % (h[0], k))
        continue
    if recs[0] != (ident[k], q):
        bad.append('query row of %d' % k)
    for (name, row), h in zip(recs[1:], hs):
        t = int(h[0])
        fields = name.split('\t')
        if fields[0] != ident[t]:
            bad.append('name %s of %d' % (name, k))
        # The identity is printed truncated to 3 decimals, so a parsed and
        # reprinted value may be one thousandth lower.
        if mode == 'info' and (len(fields) != 10 or fields[1] != h[1] or fields[3:] != h[3:10]
                               or abs(float(fields[2]) - float(h[2])) > 0.0015):
            bad.append('alignment fields of %d in %d: %s' % (t, k, fields[1:]))
        if mode != 'info' and len(fields) != 1:
            bad.append('alignment fields without mode 6')
        if sum(1 for c in row if not c.islower()) != len(q):
            bad.append('row %d of %d is not %d columns wide' % (t, k, len(q)))
        residues = ''.join(c for c in row if c != '-').upper()
        if mode == 'a3m':
            ts, te = int(h[7]), int(h[8])
            if residues != seqs[t][ts:te + 1]:
                bad.append('row %d of %d is not its aligned target stretch' % (t, k))
        elif residues not in seqs[t]:
            bad.append('realigned row %d of %d is not a target stretch' % (t, k))
if bad:
    print('\n'.join(bad[:10]))
sys.exit(1 if bad else 0)
PY
python3 check.py fasta fasta aln || fail "aligned FASTA rows"
python3 check.py summary summary aln || fail "aligned FASTA with summary"
python3 check.py a3m a3m aln || fail "A3M rows"
python3 check.py info info aln || fail "A3M rows with alignment fields"
python3 check.py a3mpref a3mpref pref || fail "A3M rows of realigned prefilter hits"

# Stockholm: one record per query, named by its identifier, readable by hmmbuild.
[ "$(grep -c '^# STOCKHOLM 1.0$' sto)" -eq 81 ] || fail "Stockholm record count"
[ "$(grep -c '^//$' sto)" -eq 81 ] || fail "Stockholm terminators"
grep -q "^#=GF ID $(head -1 q_h.txt | cut -d' ' -f1)$" sto || fail "Stockholm ID line"
[ "$(tr -cd '\000' < sto | wc -c)" -eq 0 ] || fail "NUL in Stockholm file"
# hmmbuild wants rows in every record: leave out the queries without hits.
awk '/^# STOCKHOLM/ { rec = $0 "\n"; rows = 0; next }
     /^\/\// { if (rows) printf "%s//\n", rec; next }
     { rec = rec $0 "\n"; if (!/^#/) rows++ }' sto > sto.rows
[ "$(grep -c '^//' sto.rows)" -gt 10 ] || fail "too few Stockholm records with hits"
command -v hmmbuild > /dev/null || fail "hmmbuild (Debian hmmer) is not installed"
expect_status 0 hmmbuild --amino hmm sto.rows
[ "$(grep -c '^NAME ' hmm)" -eq "$(grep -c '^//' sto.rows)" ] || fail "hmmbuild did not read every Stockholm record"
expect_status 0 "$QUELMO" result2msa q q aln sto1 --msa-format-mode 4
awk 'prev ~ /^# STOCKHOLM/ { print $1 } { prev = $0 }' sto1 | sort > firstrows
cut -d' ' -f1 q_h.txt | sort > idents
expect_same firstrows idents

# Refusals: binary formats, and a backtrace that runs past its target.
expect_status 1 "$QUELMO" result2msa q q aln ca3m --msa-format-mode 0
expect_contains err "Cannot use result2msa with indexed target database for CA3M output"
[ -e ca3m ] && fail "refused run wrote output"
tlen=$(awk 'NR == 2 { print length($0) }' q.txt)
printf '1\t100\t1.000\t1e-10\t0\t9\t%s\t%s\t%s\t%s\t10M\n\000' \
  "$(awk 'NR == 1 { print length($0) }' q.txt)" "$((tlen - 5))" "$((tlen + 4))" "$tlen" > bad
printf '0\t0\t%s\n' "$(wc -c < bad)" > bad.index
cp aln.dbtype bad.dbtype
expect_status 1 "$QUELMO" result2msa q q bad badmsa --msa-format-mode 5
expect_contains err "Corrupt result entry 0 in database bad: the line \"1	100	1.000	1e-10	0	9	"
expect_contains err "has a target position outside its target length $tlen"
expect_status 1 "$QUELMO" result2profile q q bad badprof
expect_contains err "has a target position outside its target length $tlen"

# A hit without a residue in the query columns is written as DUMMY; an entry
# without hits under --skip-query is empty.
qlen=$(awk 'NR == 1 { print length($0) }' q.txt)
printf '1\t5\t0.000\t1e-1\t0\t1\t%s\t0\t0\t%s\t2I\n\000\000' "$qlen" "$tlen" > dummy
printf '0\t0\t%s\n2\t%s\t1\n' "$(($(wc -c < dummy) - 1))" "$(($(wc -c < dummy) - 1))" > dummy.index
cp aln.dbtype dummy.dbtype
expect_status 0 "$QUELMO" result2msa q q dummy dfasta --threads 1
expect_status 0 "$QUELMO" result2msa q q dummy da3m --msa-format-mode 5 --skip-query 1 --threads 1
dashes=$(head -c "$qlen" /dev/zero | tr '\000' '-')
printf '>DUMMY\n%s\n\000\000' "$dashes" > want_da3m
expect_same da3m want_da3m
grep -a -q "^>DUMMY$" dfasta || fail "aligned FASTA DUMMY row"
finish
