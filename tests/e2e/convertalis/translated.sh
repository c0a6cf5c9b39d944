# Translated and nucleotide hits as convertalis shows them: two proteins
# back-translated into random DNA, one on each strand, are found by a
# protein search of the genome with --search-type 2 (codon backtrace) and 4
# (backtrace counted in nucleotides) at their planted positions; qaln and
# taln show the protein on both sides, ppos counts those pairs (1.000 for an
# exact gene), alnlen their columns and nident, mismatch and fident their
# identities, as the aligner compared them. A --search-type 4 result with its
# alignments is read by every reader of such results (SAM, HTML,
# filterresult, result2msa, result2profile, swapresults, sortresult and the table of
# the swapped result), and refused when its runs are no whole codons or
# step past the target. Score-only hits keep their start -1 on the genome. Pieces of the genome searched as nucleotides on
# both strands: ppos 1.000 on the reverse strand too, where qaln shows the
# complement.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
PYTHONPATH="$HERE/.." PYTHONDONTWRITEBYTECODE=1 python3 - <<'PY'
from backtranslate import seed, dna as rnd, protein as prot, revcomp as rc, gene
seed(46)
a, b = prot(110), prot(95)
left, middle = rnd(1027), rnd(1500)
g = left + gene(a) + middle + rc(gene(b)) + rnd(800)
open('genome.fa', 'w').write('>genome\n' + g + '\n')
open('prot.fa', 'w').write('>geneA\n%s\n>geneB\n%s\n' % (a, b))
# 1-based tstart and tend of the residues (after the ATG)
sa = len(left) + 4
sb = len(left) + len(gene(a)) + len(middle) + len(gene(b)) - 3
with open('want.tsv', 'w') as w:
    w.write('geneA\tgenome\t1\t%d\t%d\t%d\t1.000\t1.000\t%s\t%s\t%d\n' % (len(a), sa, sa + 3 * len(a) - 1, a, a, len(a)))
    w.write('geneB\tgenome\t1\t%d\t%d\t%d\t1.000\t1.000\t%s\t%s\t%d\n' % (len(b), sb, sb - 3 * len(b) + 1, b, b, len(b)))
open('pieces.fa', 'w').write('>fw\n%s\n>rv\n%s\n' % (g[1200:1600], rc(g[3000:3400])))
PY
expect_status 0 "$QUELMO" createdb prot.fa p
expect_status 0 "$QUELMO" createdb genome.fa g
cols=query,target,qstart,qend,tstart,tend,fident,ppos,qaln,taln,alnlen
COUNT="python3 $HERE/../pipeline/alncounts.py"
counted=query,target,qstart,qend,tstart,tend,qaln,taln,nident,mismatch,fident
for type in 2 4; do
    expect_status 0 "$QUELMO" easy-search prot.fa genome.fa r$type.m8 tmp --search-type $type --format-output "$cols"
    awk -F'\t' '$7 == "1.000"' r$type.m8 | sort > got
    expect_same got want.tsv
    # the counts are those of the residue pairs the rows show, geneB's
    # codons read backwards on the reverse strand
    expect_status 0 "$QUELMO" easy-search prot.fa genome.fa c$type.m8 tmp --search-type $type --format-output "$counted"
    awk -F'\t' '$9 != $7' c$type.m8 | grep -q . || fail "fixture: no --search-type $type hit with mismatches"
    $COUNT c$type.m8 c$type.m8 1,2,3,4,5,6 nident=9 mismatch=10 fident=11 > c$type.cmp ||
        { fail "--search-type $type counts differ"; cat c$type.cmp >&2; }
    # --seq-id-mode 1 and 2: over the shorter and the longer of the protein
    # and the ORF of the genome it was aligned with (its span, in codons)
    for mode in 1 2; do
        expect_status 0 "$QUELMO" easy-search prot.fa genome.fa m$type$mode.m8 tmp --search-type $type \
            --seq-id-mode $mode --format-output "$counted,qlen,torfstart,torfend"
        awk -F'\t' -v OFS='\t' '{ d = $14 - $13; print $0, int(((d < 0 ? -d : d) + 1) / 3) }' m$type$mode.m8 > m.tsv
        $COUNT c$type.m8 m.tsv 1,2,3,4,5,6 --seq-id-mode $mode qlen=12 tlen=15 nident=9 fident=11 > m.cmp ||
            { fail "--search-type $type --seq-id-mode $mode identities differ"; cat m.cmp >&2; }
    done
    [ "$(awk -F'\t' '$1 == "geneA" && $9 == 110 { print $11 }' m${type}2.m8)" != 1.000 ] ||
        fail "fixture: geneA's ORF is no longer than geneA"
done
# every reader of a --search-type 4 result with alignments; its cigar
# counts nucleotides
expect_status 0 "$QUELMO" search p g s4 tmp --search-type 4 -a
expect_status 0 "$QUELMO" convertalis p g s4 c4.m8 --format-output query,fident,cigar
[ "$(awk -F'\t' '$2 == "1.000" { print $1, $3 }' c4.m8 | sort | tr '\n' ' ')" = "geneA 330M geneB 285M " ] ||
    fail "--search-type 4 cigar: $(cat c4.m8)"
expect_status 0 "$QUELMO" convertalis p g s4 s4.sam --format-mode 1
[ "$(grep -v '^@' s4.sam | awk -F'\t' '$6 == "330M" || $6 == "285M" { print $1, $4 }' | sort | tr '\n' ' ')" = \
  "$(awk -F'\t' '{ print $1, $5 }' want.tsv | tr '\n' ' ')" ] || fail "SAM: $(grep -v '^@' s4.sam)"
expect_status 0 "$QUELMO" convertalis p g s4 s4.html --format-mode 3
grep -qF "\"qAln\": \"$(sed -n 2p prot.fa)\"" s4.html || fail "HTML rows of geneA"
expect_status 0 "$QUELMO" filterresult p g s4 filtered
[ "$(cat filtered.[0-9]* filtered 2>/dev/null | tr -d '\0' | cut -f 11 | grep -c -e '^330M$' -e '^285M$')" = 2 ] ||
    fail "filterresult did not keep both genes as they were written"
expect_status 0 "$QUELMO" result2msa p g s4 msa
expect_status 0 "$QUELMO" result2profile p g s4 prof
expect_status 0 "$QUELMO" swapresults p g s4 swapped
expect_status 0 "$QUELMO" sortresult s4 sorted
tr -d '\0' < sorted | sort > sorted.lines
# (sortresult writes no ORF columns)
tr -d '\0' < s4 | awk -F'\t' -v OFS='\t' 'NF == 15 { $11 = $15; NF = 11 } { print }' | sort > s4.lines
expect_same sorted.lines s4.lines
expect_status 0 "$QUELMO" convertalis g p swapped sw.m8 --format-output query,target,tstart,tend,qstart,qend,fident,ppos,taln,qaln,alnlen
awk -F'\t' '$7 == "1.000"' sw.m8 | awk -F'\t' -v OFS='\t' '{ t = $1; $1 = $2; $2 = t; print }' | sort > got
expect_same got want.tsv
# translated codons of the genome as the query
expect_status 0 "$QUELMO" convertalis g p swapped swc.m8 --format-output "$counted"
$COUNT swc.m8 swc.m8 1,2,3,4,5,6 nident=9 mismatch=10 fident=11 > swc.cmp ||
    { fail "swapped counts differ"; cat swc.cmp >&2; }

# the geneA record with its backtrace changed: runs that are no three
# nucleotides per column, or that step past the target, are refused
python3 - <<'PY'
data = open('s4', 'rb').read()
index = [l.split('\t') for l in open('s4.index')]
for name, bt in (('third', '331M'), ('past', '330M3D')):
    out, lines = bytearray(), []
    for k, o, n in index:
        text = data[int(o):int(o) + int(n)].rstrip(b'\0').decode()
        text = '\n'.join(l.rsplit('\t', 1)[0] + '\t' + bt if l.endswith('\t330M') else l for l in text.split('\n'))
        lines.append('%s\t%d\t%d\n' % (k, len(out), len(text.encode()) + 1))
        out += text.encode() + b'\0'
    open('s4' + name, 'wb').write(out)
    open('s4' + name + '.index', 'w').write(''.join(lines))
    open('s4' + name + '.dbtype', 'wb').write(open('s4.dbtype', 'rb').read())
PY
for bad in s4third s4past; do
    for reader in "convertalis p g $bad bad.m8 --format-output query,qaln,taln" "filterresult p g $bad bad" \
        "result2msa p g $bad bad" "swapresults p g $bad bad" "sortresult $bad bad"; do
        expect_status 1 "$QUELMO" $reader
        expect_contains err "has a backtrace longer than its query span"
    done
done

# score-only (only the ends computed): the start stays -1 on the genome,
# the end is the gene's last nucleotide, and the readers take the records
expect_status 0 "$QUELMO" search p g so tmp --search-type 2 --alignment-mode 1
python3 - so want.tsv <<'PY' || fail "score-only records on the genome"
import sys
data = open(sys.argv[1], 'rb').read()
got = set()
for k, o, n in (l.split() for l in open(sys.argv[1] + '.index')):
    for line in data[int(o):int(o) + int(n)].rstrip(b'\0').decode().splitlines():
        f = line.split('\t')
        got.add((int(k), f[7], int(f[8]) + 1))
want = {(k, '-1', int(l.split('\t')[5])) for k, l in enumerate(open(sys.argv[2]))}
missing = want - got
if missing:
    print('missing', missing, 'in', got)
    sys.exit(1)
PY
expect_status 0 "$QUELMO" convertalis p g so so.m8 --format-output query,tend,evalue
for reader in filterresult result2msa result2profile swapresults; do
    expect_status 0 "$QUELMO" $reader p g so so_$reader
done

# nucleotide pieces of the genome, one of them reverse complemented
expect_status 0 "$QUELMO" easy-search pieces.fa genome.fa n.m8 tmp --search-type 3 -k 11 \
    --format-output query,qstart,qend,tstart,tend,fident,ppos,qaln,taln
awk -F'\t' '{ print $1, $2, $3, $4, $5, $6, $7, $8 == $9 }' n.m8 > got
printf 'fw 1 400 1201 1600 1.000 1.000 1\nrv 400 1 3001 3400 1.000 1.000 1\n' > want
expect_same got want
finish
