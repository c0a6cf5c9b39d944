# What quelmo writes, quelmo reads: the real results of every search kind go
# through every reader of results, and each reader must take them. Search
# kinds: protein, translated (nucleotide queries against proteins and
# proteins against nucleotides, both strands), nucleotide (both strands, and
# circular queries with --wrapped-scoring 1), profile (two iterations),
# exhaustive (--prefilter-mode 2) and emulated GPU (padded target). Every
# search runs over databases made from FASTA, FASTQ, FASTA with Windows line
# ends and gzip input, in copy and in link mode (createdb --createdb-mode 1);
# their results and every reader's output must be those of the copy-mode
# FASTA databases. One row per (search kind, reader).
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
: "${QUELMO_GPUEMU:?QUELMO_GPUEMU must point at quelmo-gpuemu}"
export QUELMO_FORCE_MERGE=1

# Inputs cut from the alignment fixtures: proteins; coding sequences of the
# first eight of them (four on the reverse strand); nucleotide targets with
# reverse complements; nucleotide queries on both strands; circular queries
# (rotated by a third, two of them reverse-complemented). Each set is written
# as single-line FASTA, FASTA with CR LF line ends, FASTQ and gzip FASTA.
python3 - "$QUELMO_FIXTURES/alignment" <<'PY' || fail "could not write the inputs"
import gzip, sys
def fasta(path):
    recs, name, seq = [], None, []
    for line in open(path):
        line = line.rstrip('\n')
        if line.startswith('>'):
            if name is not None:
                recs.append((name, ''.join(seq)))
            name, seq = line[1:].split()[0], []
        else:
            seq.append(line)
    recs.append((name, ''.join(seq)))
    return recs
pair = str.maketrans('ACGT', 'TGCA')
rc = lambda s: s.translate(pair)[::-1]
rot = lambda s: s[len(s) // 3:] + s[:len(s) // 3]
codon = dict(A='GCT', R='CGT', N='AAT', D='GAT', C='TGT', Q='CAA', E='GAA', G='GGT', H='CAT', I='ATT', L='CTG',
             K='AAA', M='ATG', F='TTT', P='CCG', S='TCT', T='ACC', W='TGG', Y='TAT', V='GTT')
cds = lambda s: 'ATG' + ''.join(codon.get(c.upper(), 'GCT') for c in s) + 'TAA'
prot = fasta(sys.argv[1] + '/scope_small.fa')[:12]
nucl = fasta(sys.argv[1] + '/nucl_small.fa')
sets = {
    'prot': prot,
    'cds': [(n + '_cds', cds(s)) for n, s in prot[:4]] + [(n + '_cdsrc', rc(cds(s))) for n, s in prot[4:8]],
    'nt': nucl[:10] + [(n + '_rc', rc(s)) for n, s in nucl[10:13]],
    'ntq': nucl[:3] + [(n + '_rc', rc(s)) for n, s in nucl[3:6]],
    'wrap': [(n + '_rot', rot(s)) for n, s in nucl[:2]] + [(n + '_rotrc', rc(rot(s))) for n, s in nucl[2:4]],
}
for key, recs in sets.items():
    fa = ''.join('>%s\n%s\n' % r for r in recs)
    open(key + '.fa', 'w').write(fa)
    open(key + '.crlf.fa', 'w').write(fa.replace('\n', '\r\n'))
    open(key + '.fq', 'w').write(''.join('@%s\n%s\n+\n%s\n' % (n, s, 'I' * len(s)) for n, s in recs))
    with gzip.GzipFile(key + '.fa.gz', 'wb', mtime=0) as f:
        f.write(fa.encode())
PY

# Database variants: copy mode (unshuffled, as link mode is) from FASTA, the
# reference, and link mode from FASTA and FASTQ. Copy mode writes the same
# databases from FASTQ, gzip and CR LF input, and link mode copies (with a
# warning) gzip input and input with Windows line ends.
VARIANTS="fa0 fa1 fq1"
for set in prot cds nt ntq wrap; do
    expect_status 0 "$QUELMO" createdb "$set.fa" "${set}_fa0" --createdb-mode 0 --shuffle 0
    expect_status 0 "$QUELMO" createdb "$set.fa" "${set}_fa1" --createdb-mode 1
    expect_status 0 "$QUELMO" createdb "$set.fq" "${set}_fq1" --createdb-mode 1
    [ -L "${set}_fa1" ] && [ -L "${set}_fq1" ] || fail "link mode did not link $set.fa and $set.fq"
    for copy in "fq0 $set.fq 0" "gz1 $set.fa.gz 1" "crlf1 $set.crlf.fa 1" "crlf0 $set.crlf.fa 0"; do
        set -- $copy
        expect_status 0 "$QUELMO" createdb "$2" "${set}_$1" --createdb-mode "$3" --shuffle 0
        for suffix in "" .index _h _h.index; do
            expect_same "${set}_fa0$suffix" "${set}_$1$suffix"
        done
    done
    # Both modes count the same residues: an entry's index length is its
    # residue count + 2.
    for v in $VARIANTS; do
        cut -f1,3 "${set}_$v.index" > "${set}_$v.lengths"
        expect_same "${set}_fa0.lengths" "${set}_$v.lengths"
    done
done
for v in $VARIANTS; do
    expect_status 0 "$QUELMO" makepaddedseqdb "prot_$v" "prot_${v}_pad" --threads 1
done

# Searches: kind | binary | query set | target set | options. The *_self
# kinds are the target-against-target results expandaln expands through.
SEARCHES=$(cat <<'EOF'
protein|quelmo|prot|prot|-k 5
tr_nucl_query|quelmo|cds|prot|--search-type 2 -k 5
tr_nucl_target|quelmo|prot|cds|--search-type 2 -k 5
nucl|quelmo|ntq|nt|--search-type 3 -k 9
wrapped|quelmo|wrap|nt|--search-type 3 -k 9 --wrapped-scoring 1
profile|quelmo|prot|prot|-k 5 --num-iterations 2
exhaustive|quelmo|prot|prot|--prefilter-mode 2
gpu|gpuemu|prot|prot_pad|--gpu 1
nt_self|quelmo|nt|nt|--search-type 3 -k 9
cds_self|quelmo|cds|cds|--search-type 3 -k 9
gpu_self|gpuemu|prot_pad|prot_pad|--gpu 1
EOF
)
while IFS='|' read -r kind binary qset tset options; do
    bin=$QUELMO
    [ "$binary" = gpuemu ] && bin=$QUELMO_GPUEMU
    for v in $VARIANTS; do
        q=${qset%_pad}_$v${qset#"${qset%_pad}"}
        t=${tset%_pad}_$v${tset#"${tset%_pad}"}
        # shellcheck disable=SC2086
        expect_status 0 "$bin" search "$q" "$t" "$kind.$v" "tmp.$kind.$v" -a --threads 1 $options
        [ "$v" = fa0 ] && continue
        expect_same "$kind.fa0" "$kind.$v"
        expect_same "$kind.fa0.index" "$kind.$v.index"
    done
    [ -s "$kind.fa0" ] || fail "$kind search found nothing"
done <<EOF
$SEARCHES
EOF
# The results hold what the readers must take: reverse-strand records on the
# query and on the target side, and records that run into the second copy of
# a wrapped query.
python3 - <<'PY' || fail "the searches do not hold the records the table is for"
def records(name):
    data = open(name, 'rb').read()
    for line in open(name + '.index'):
        k, o, n = map(int, line.split())
        for rec in data[o:o + n].rstrip(b'\0').decode().splitlines():
            yield [int(x) if x.lstrip('-').isdigit() else x for x in rec.split('\t')]
rev = lambda r, s: r[s] > r[s + 1]
assert any(rev(r, 4) for r in records('nucl.fa0')), 'no reverse-strand nucleotide query record'
assert any(rev(r, 4) for r in records('tr_nucl_query.fa0')), 'no reverse-strand translated query record'
assert any(rev(r, 7) for r in records('tr_nucl_target.fa0')), 'no reverse-strand translated target record'
assert any(max(r[4], r[5]) >= r[6] for r in records('wrapped.fa0')), 'no record into the second copy'
assert any(max(r[4], r[5]) >= r[6] and rev(r, 4) for r in records('wrapped.fa0')), 'no reverse wrapped record'
PY

# Readers: reader | kinds it applies to (all, or a list) | arguments, with Q,
# T, R and O the query, target, result and output, TT the target-against-
# target result, and QP, TP and PA the pieces the search aligned and their
# alignments (offsetalignment maps these as the search does).
READERS=$(cat <<'EOF'
convertalis|all|convertalis Q T R O --format-output query,target,qstart,qend,qlen,tstart,tend,tlen,cigar,evalue,bits
filterresult|all|filterresult Q T R O
result2msa|all|result2msa Q T R O --msa-format-mode 6
result2profile|all|result2profile Q T R O
expandaln|all|expandaln Q T R TT O
offsetalignment|tr_nucl_query tr_nucl_target nucl wrapped|offsetalignment Q QP T TP PA O --search-type SEARCHTYPE
swapresults|all|swapresults Q T R O
sortresult|all|sortresult R O
result2stats|all|result2stats Q T R O --stat linecount
result2repseq|all|result2repseq Q R O
EOF
)
self_of() {
    case $1 in
        protein | tr_nucl_query | profile | exhaustive) echo protein ;;
        nucl | wrapped) echo nt_self ;;
        tr_nucl_target) echo cds_self ;;
        gpu) echo gpu_self ;;
    esac
}
# arguments KIND VARIANT Q T WORDS...: the reader's arguments for one run.
arguments() {
    kind=$1 v=$2 q=$3 t=$4
    shift 4
    run=tmp.$kind.$v/latest
    for word in "$@"; do
        case $word in
            Q) echo "$q" ;;
            T) echo "$t" ;;
            R) echo "$kind.$v" ;;
            O) echo "$out" ;;
            TT) echo "$(self_of "$kind").$v" ;;
            PA) echo "$run/aln" ;;
            QP) case $kind in nucl | wrapped) echo "$run/query_seqs_split" ;; tr_nucl_query) echo "$run/q_orfs_aa" ;;
                              *) echo "$q" ;; esac ;;
            TP) case $kind in nucl | wrapped) echo "$run/target_seqs_split" ;; tr_nucl_target) echo "$run/t_orfs_aa" ;;
                              *) echo "$t" ;; esac ;;
            SEARCHTYPE) case $kind in tr_*) echo 2 ;; *) echo 3 ;; esac ;;
            *) echo "$word" ;;
        esac
    done
}
rows=0
while IFS='|' read -r kind binary qset tset options; do
    case $kind in *_self) continue ;; esac
    while IFS='|' read -r reader kinds command; do
        [ "$kinds" = all ] || case " $kinds " in *" $kind "*) ;; *) continue ;; esac
        rows=$((rows + 1))
        for v in $VARIANTS; do
            q=${qset%_pad}_$v${qset#"${qset%_pad}"}
            t=${tset%_pad}_$v${tset#"${tset%_pad}"}
            out=$reader.$kind.$v
            # shellcheck disable=SC2086
            set -- $(arguments "$kind" "$v" "$q" "$t" $command)
            # One thread: the outputs of the variants are the same bytes.
            "$QUELMO" "$@" --threads 1 >"$T/out" 2>"$T/err" ||
                { fail "$reader refuses the $kind result ($v): $*"; sed 's/^/  stderr: /' "$T/err" | tail -3 >&2; continue; }
            [ "$v" = fa0 ] && continue
            expect_same "$reader.$kind.fa0" "$out"
            [ ! -e "$out.index" ] || expect_same "$reader.$kind.fa0.index" "$out.index"
        done
        # Mapped as the search maps them, the pieces' alignments are the search's result.
        [ "$reader" != offsetalignment ] || [ "$(dump "$reader.$kind.fa0")" = "$(dump "$kind.fa0")" ] ||
            fail "offsetalignment of the $kind pieces is not the search's result"
    done <<EOF
$READERS
EOF
done <<EOF
$SEARCHES
EOF
[ "$rows" -eq 76 ] || fail "the table ran $rows rows"
# A nucleotide hit of identity 1 (a reverse complement, or a rotation of a
# circular query) stands in the MSA as the query's own letters, on the
# query's columns it was aligned to.
python3 - <<'PY' || fail "reverse-strand or wrapped hits are misplaced in the MSA"
for kind in ('nucl', 'wrapped'):
    data = open('result2msa.%s.fa0' % kind, 'rb').read().decode()
    exact = 0
    for entry in data.split('\0'):
        lines = entry.strip('\n').split('\n')
        if len(lines) < 2:
            continue
        query = lines[1]
        for name, row in zip(lines[2::2], lines[3::2]):
            if name.split('\t')[2] != '1.000':
                continue
            row = ''.join(c for c in row if not c.islower())
            placed = [i for i, c in enumerate(row) if c != '-']
            assert len(row) == len(query) and len(placed) >= len(query) // 2, (kind, name)
            assert all(row[i] == query[i] for i in placed), (kind, name)
            exact += 1
    assert exact >= 4, (kind, exact)
PY
finish
