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

# Workflows on planted answers: random proteins, and random genomes of 70, 15
# and 8 kb (longer than --max-seq-len) holding four of them back-translated,
# two on each strand; reads of 150 nt (FASTA and FASTQ) on both strands of
# every genome, some inside the genes; two queries of 12 and 11 kb cut from the
# genomes, one reverse-complemented; copies with substitutions for rbh and
# map; families of three for clustering, in an old and a new release. The
# proteins and the genomes are taxonomy databases (the hand-made dump).
PLANTED="python3 $HERE/planted.py"
$PLANTED make || fail "could not write the planted inputs"
# db FASTA DB [MAPPING]: a database, with the taxonomy files when a mapping
# of names to taxa is given.
db() {
    expect_status 0 "$QUELMO" createdb "$1" "$2" --threads 1
    [ $# -eq 3 ] || return 0
    for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "${2}_$f.dmp"; done
    awk 'NR == FNR { taxon[$1] = $2; next } $2 in taxon { print $1 "\t" taxon[$2] }' "$3" "$2.lookup" > "${2}_mapping"
}
db prot.fa protdb prot.mapping
db genomes.fa gdb genomes.mapping
for set in reads.fa:rdb reads.fq:rqdb long.fa:ldb prot_copies.fa:pcdb prot.fa:protidx genomes.fa:gidx \
           genomes.fa:gidx2 clu_prot.fa:cpdb clu_prot_old.fa:cpold clu_nucl.fa:cndb clu_nucl_old.fa:cnold; do
    db "${set%%:*}" "${set#*:}"
done
expect_status 0 "$QUELMO" cluster cpold cpold_clu tmp.cpold -k 5 --threads 1
expect_status 0 "$QUELMO" cluster cnold cnold_clu tmp.cnold -k 11 --threads 1
SEQDBS="protdb gdb rdb rqdb ldb pcdb protidx gidx gidx2 cpdb cpold cndb cnold"

# Rows: name | issue whose mend the row waits for (-: none; open: not yet
# assigned) | steps (";"
# between them; O is the output, TMP the run directory) | checks (";"
# between them):
#   m8 GROUP [swap]       the hit table O holds the planted pairs of GROUP
#   aln QDB TDB GROUP [swap]  so does the table of the alignment result O
#   tax FASTA TAXA GROUP [swap]  easy-taxonomy: four outputs, the planted taxa
#                         in O_lca.tsv, the planted pairs in O_tophit_aln
#   lca QDB FASTA TAXA    the taxonomy result O gives the planted taxa
#   clu GROUP             O_cluster.tsv is the planted partition
#   cludb DB GROUP        so is the cluster result O (DB O_seqs: O's own)
# Every run keeps its intermediates; the readers then take each result in it.
WORKFLOWS=$(cat <<'EOF'
easy_search_prot|-|easy-search prot_copies.fa prot.fa O TMP -k 5|m8 map_prot
search_prot|-|search pcdb protdb O TMP -k 5 -a|aln pcdb protdb map_prot
search_profile|-|search pcdb protdb O TMP -k 5 -a --num-iterations 2|aln pcdb protdb map_prot
easy_linsearch_prot|-|easy-linsearch prot_copies.fa prot.fa O TMP|m8 map_prot
map_prot|-|map pcdb protdb O TMP|aln pcdb protdb map_prot
rbh_prot|-|rbh protdb pcdb O TMP -k 5|aln protdb pcdb rbh_prot
easy_rbh_prot|-|easy-rbh prot.fa prot_copies.fa O TMP -k 5|m8 rbh_prot
index_prot|-|createindex protidx TMP.idx -k 5; search pcdb protidx O TMP -k 5 -a|aln pcdb protidx map_prot
easy_search_reads|-|easy-search reads.fq genomes.fa O TMP --search-type 3 -k 11|m8 reads
easy_search_long|-|easy-search long.fa genomes.fa O TMP --search-type 3 -k 11|m8 long
search_reads|-|search rdb gdb O TMP --search-type 3 -k 11 -a|aln rdb gdb reads
easy_linsearch_reads|-|easy-linsearch reads.fa genomes.fa O TMP --search-type 3|m8 reads
map_reads|-|map rqdb gdb O TMP --search-type 3 -k 11|aln rqdb gdb reads
easy_rbh_nucl|-|easy-rbh amp.fa amp_copies.fa O TMP --search-type 3 -k 11|m8 rbh_nucl
index_nucl|-|createindex gidx TMP.idx --search-type 3 -k 11; search ldb gidx O TMP --search-type 3 -k 11 -a|aln ldb gidx long
easy_search_contigs_tr|-|easy-search genomes.fa prot.fa O TMP -k 5|m8 genes
easy_search_reads_tr|-|easy-search reads.fq prot.fa O TMP -k 5|m8 readgenes
easy_search_prot_tr|-|easy-search prot.fa genomes.fa O TMP -k 5|m8 genes swap
easy_search_prot_tr4|-|easy-search prot.fa genomes.fa O TMP -k 5 --search-type 4|m8 genes swap
search_contigs_tr|-|search gdb protdb O TMP -k 5 -a --search-type 2|aln gdb protdb genes
search_contigs_tr4|-|search gdb protdb O TMP -k 5 -a --search-type 4|aln gdb protdb genes
search_prot_tr4|-|search protdb gdb O TMP -k 5 -a --search-type 4|aln protdb gdb genes swap
easy_linsearch_prot_tr|-|easy-linsearch prot.fa genomes.fa O TMP --search-type 2|m8 genes swap
index_tr|-|createindex gidx2 TMP.idx -k 5 --search-type 2; search protdb gidx2 O TMP -k 5 -a|aln protdb gidx2 genes swap
easy_tax_prot|-|easy-taxonomy prot.fa protdb O TMP -k 5|tax prot.fa taxa_prot self_prot
easy_tax_contigs|-|easy-taxonomy genomes.fa protdb O TMP -k 5|tax genomes.fa taxa_prot genes
easy_tax_reads|-|easy-taxonomy reads.fq protdb O TMP -k 5|tax reads.fq taxa_prot readgenes
easy_tax_reads_nucl|-|easy-taxonomy reads.fa gdb O TMP --search-type 3 -k 11|tax reads.fa taxa_nucl reads
easy_tax_long_nucl|-|easy-taxonomy long.fa gdb O TMP --search-type 3 -k 11|tax long.fa taxa_nucl long
easy_tax_prot_nucl|-|easy-taxonomy prot.fa gdb O TMP --search-type 2 -k 5|tax prot.fa taxa_protnucl genes swap
easy_tax_prot_nucl4|-|easy-taxonomy prot.fa gdb O TMP --search-type 4 -k 5|tax prot.fa taxa_protnucl genes swap
taxonomy_contigs|-|taxonomy gdb protdb O TMP -k 5 --tax-output-mode 2|lca gdb genomes.fa taxa_prot
taxonomy_reads_nucl|-|taxonomy rqdb gdb O TMP --search-type 3 -k 11 --tax-output-mode 2|lca rqdb reads.fq taxa_nucl
taxonomy_long_tr|-|taxonomy ldb gdb O TMP --search-type 2 -k 5|lca ldb long.fa taxa_nucl
taxonomy_prot_tr4|-|taxonomy protdb gdb O TMP --search-type 4 -k 5|lca protdb prot.fa taxa_protnucl
easy_cluster_prot|-|easy-cluster clu_prot.fa O TMP -k 5|clu clu_prot
cluster_prot|-|cluster cpdb O TMP -k 5|cludb cpdb clu_prot
easy_tessaly_prot|-|easy-tessaly clu_prot.fa O TMP|clu clu_prot
clusterupdate_prot|-|clusterupdate cpold cpdb cpold_clu O_seqs O TMP -k 5|cludb O_seqs clu_prot
easy_cluster_nucl|-|easy-cluster clu_nucl_a.fq clu_nucl_b.fq O TMP -k 11|clu clu_nucl
easy_tessaly_nucl|-|easy-tessaly clu_nucl.fa O TMP|clu clu_nucl
clusterupdate_nucl|-|clusterupdate cnold cndb cnold_clu O_seqs O TMP -k 11 --search-type 3|cludb O_seqs clu_nucl
EOF
)
# Readers of what a run leaves: KIND | arguments (R the result, Q and T the
# databases its records name, O the output, NT --search-type 3 when both
# are nucleotides). Kinds: alignments, backtraces (every record has one),
# msa (backtraces, or no nucleotide side: records without one are aligned
# for an MSA, which nucleotides are not without the diagonal), self (query
# and target are one database), selfbt (self and backtraces), clusters, taxa.
WALK_READERS=$(cat <<'EOF'
alignments|convertalis Q T R O
backtraces|convertalis Q T R O NT --format-output query,target,qstart,qend,qlen,tstart,tend,tlen,cigar,ppos,qaln,taln,evalue
backtraces|convertalis Q T R O NT --format-mode 1
msa|filterresult Q T R O
msa|result2msa Q T R O --msa-format-mode 6
msa|result2profile Q T R O
alignments|swapresults Q T R O
alignments|sortresult R O
alignments|result2stats Q T R O --stat linecount
alignments|createtsv Q T R O
self|result2repseq Q R O
selfbt|expandaln Q Q R R O
clusters|createtsv Q Q R O
clusters|result2repseq Q R O
clusters|createseqfiledb Q R O
taxa|createtsv Q R O
EOF
)
# check NAME WORDS...: one check of the output O=wf.NAME of a row; prints
# what is wrong.
check() {
    o=wf.$1 what=$2
    shift 2
    case $what in
        m8) $PLANTED hits "$o" "$@" ;;
        aln) "$QUELMO" convertalis "$1" "$2" "$o" "$o.m8" --threads 1 >"$o.err" 2>&1 ||
                 { echo "failed: $(grep -m1 -i -e error -e corrupt "$o.err")"; return; }
             # shellcheck disable=SC2086
             $PLANTED hits "$o.m8" "$3" ${4:-} ;;
        tax) for s in _lca.tsv _report _tophit_report _tophit_aln; do [ -s "$o$s" ] || echo "no $o$s"; done
             [ ! -s "${o}_lca.tsv" ] || $PLANTED taxa "${o}_lca.tsv" "$2" "$1"
             # shellcheck disable=SC2086
             [ ! -s "${o}_tophit_aln" ] || $PLANTED hits "${o}_tophit_aln" "$3" ${4:-} ;;
        lca) "$QUELMO" createtsv "$1" "$o" "$o.tsv" --threads 1 >"$o.err" 2>&1 ||
                 { echo "failed: $(grep -m1 -i -e error -e corrupt "$o.err")"; return; }
             $PLANTED taxa "$o.tsv" "$3" "$2" ;;
        clu) $PLANTED clusters "${o}_cluster.tsv" "$1" ;;
        cludb) db=$1
               [ "$db" = O_seqs ] && db=${o}_seqs
               "$QUELMO" createtsv "$db" "$db" "$o" "$o.tsv" --threads 1 >"$o.err" 2>&1 ||
                   { echo "failed: $(grep -m1 -i -e error -e corrupt "$o.err")"; return; }
               $PLANTED clusters "$o.tsv" "$2" ;;
    esac
}
# row NAME STEPS CHECKS: runs one row in its own files and prints its faults.
row() {
    name=$1 steps=$2 checks=$3 o=wf.$1 run=wf.$1.tmp err=wf.$1.err
    IFS=';' read -ra list <<<"$steps"
    for step in "${list[@]}"; do
        # shellcheck disable=SC2046,SC2086
        set -- $(echo $step | sed "s#\bO_seqs\b#${o}_seqs#g; s#\bO\b#$o#g; s#\bTMP\b#$run#g")
        "$QUELMO" "$@" --threads 2 --remove-tmp-files 0 </dev/null >"$err" 2>&1 ||
            { echo "'$*' ended $?: $(grep -m1 -i -e error -e terminate "$err" | cut -c1-200)"; return; }
    done
    IFS=';' read -ra list <<<"$checks"
    for c in "${list[@]}"; do
        # shellcheck disable=SC2086
        bad=$(check "$name" $c 2>&1)
        [ -z "$bad" ] || echo "wrong answer ($c): $(echo "$bad" | head -3 | tr '\n' ' ')"
    done
    # Every result the run left, final and intermediate, through its readers;
    # the sequences they name are looked up in the row's databases first.
    rowdbs=$(for w in $(echo "$steps" | sed "s#\bO_seqs\b#${o}_seqs#g"); do [ ! -e "$w.dbtype" ] || echo "$w"; done)
    # shellcheck disable=SC2086
    $PLANTED walk "$run" "$o" -- $rowdbs $SEQDBS > "$o.walk" || echo "could not walk $run"
    k=0
    while read -r kinds r q t; do
        case $kinds:$name:$r in
            # A search against an index takes the target's pieces from the
            # index; the query fields of lcaalign's records describe the best
            # hit's region, not the query.
            unresolved:index_*:* | *:*tax*:*/first) continue ;;
            unresolved:*) echo "${r#"$run"/} names sequences of no database"; continue ;;
        esac
        while IFS='|' read -r kind command; do
            case ,$kinds, in *,$kind,*) ;; *) continue ;; esac
            k=$((k + 1))
            # shellcheck disable=SC2086
            nt=
            case ,$kinds, in *,nucl,*) nt="--search-type 3" ;; esac
            set -- $(echo $command | sed "s#\bQ\b#$q#g; s#\bT\b#$t#g; s#\bR\b#$r#g; s#\bO\b#$o.read$k#g; s#\bNT\b#$nt#g")
            "$QUELMO" "$@" --threads 1 </dev/null >"$err" 2>&1 ||
                echo "$1 refuses ${r#"$run"/}: $(grep -v '^ ' "$err" | grep -m1 -i -e error -e corrupt -e 'not ' | cut -c1-200)"
        done <<EOF
$WALK_READERS
EOF
    done < "$o.walk"
    [ "$k" -gt 0 ] || echo "the run left no result for the readers"
}
# Four rows at a time; a row that waits for the mend of an issue only says
# what fails, and fails once it passes.
while IFS='|' read -r name issue steps checks; do
    while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
    row "$name" "$steps" "$checks" > "wf.$name.faults" &
done <<EOF
$WORKFLOWS
EOF
wait
wrows=0
while IFS='|' read -r name issue steps checks; do
    wrows=$((wrows + 1))
    if [ "$issue" = - ]; then
        while read -r line; do fail "$name: $line"; done < "wf.$name.faults"
    elif [ -s "wf.$name.faults" ]; then
        sed "s/^/$name waits for a mend ($issue): /" "wf.$name.faults" >&2
    else
        fail "$name passes: its mark ($issue) goes"
    fi
done <<EOF
$WORKFLOWS
EOF
[ "$wrows" -eq 42 ] || fail "the workflow table ran $wrows rows"
# The MSA readers refuse nucleotide records without backtrace (the rest of
# the table does not give them these), with the aligner's reason.
set -- $(grep -h -v -e backtraces -e '^unresolved' wf.easy_tessaly_nucl.walk | grep -m1 nucl)
[ $# -eq 4 ] || fail "easy-tessaly of nucleotides left no alignments without backtrace"
for reader in filterresult result2msa result2profile; do
    expect_status 1 "$QUELMO" "$reader" "$3" "$4" "$2" "$reader.noback" --threads 1
    grep -q "has a result with no diagonal information" "$T/out" "$T/err" || fail "$reader gives no reason"
done
finish
