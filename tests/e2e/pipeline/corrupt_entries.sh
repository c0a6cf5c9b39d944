# Entries that do not fit their database are refused by every module that
# reads them, with the corrupt-result or corrupt-database error naming the
# entry: a result entry whose query key the query database lacks or whose
# line names a target the target database lacks, a result entry of index
# length 0 (an entry holds at least its NUL), a profile entry of index
# length 0 (a two-field index line) or an empty profile of length 1 that is
# no NUL, a key on two profile entries, and sequence databases whose entries
# lost their NUL, whose headers are fewer than the sequences or whose last
# entry reaches past the data. One fixture, one row per reader and corrupt
# entry; each refusal changes no file.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/refused.inc"

awk '/^>/ { n++ } n <= 30' "$PROTEINS" > ex.fa
expect_status 0 "$QUELMO" createdb ex.fa ex
expect_status 0 "$QUELMO" prefilter ex ex pref --threads 1
expect_status 0 "$QUELMO" align ex ex pref aln -a --threads 1
expect_status 0 "$QUELMO" clust ex aln clu --threads 1
expect_status 0 "$QUELMO" result2profile ex ex aln prof --threads 1
cat "$QUELMO_FIXTURES/import/globins4.sto" "$QUELMO_FIXTURES/import/fn3_excerpt.sto" \
    "$QUELMO_FIXTURES/import/globins4.sto" > three.sto
expect_status 0 "$QUELMO" convertmsa three.sto msa
for f in ex ex.index ex.dbtype ex_h ex_h.index ex_h.dbtype; do cp "$f" "${f/ex/ext}"; done
for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "ext_$f.dmp"; done
awk '{ print $1 "\t" ($1 % 2 ? 21 : 32) }' ex.index > ext_mapping
expect_status 0 "$QUELMO" lca ext aln res --threads 1

# The fixture as the checks see it, computed from the files: profile entries
# hold 25 bytes per position and a NUL, and entry 2 has hits.
awk '($3 - 1) % 25 != 0 { bad = 1 } END { exit bad }' prof.index || fail "fixture: a profile length is no 25 L + 1"
[ "$(dbtool dump aln | sed -n '/^== 2$/,/^== 3$/p' | grep -c .)" -gt 2 ] || fail "fixture: query 2 has no hits"

# entries SRC DST EDIT: a copy of SRC whose entries (key, bytes, index length)
# EDIT changes; the data is rewritten from the edited entries.
entries() {
    python3 - "$@" <<'PY'
import sys
src, dst, edit = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(src, 'rb').read()
rows = []
for line in open(src + '.index'):
    k, o, n = map(int, line.split())
    rows.append([k, data[o:o + n], n])
first = rows[0][1]
if edit == 'noquery':        # a copy of entry 0 under a key no query has
    rows.append([999, first, len(first)])
elif edit == 'notarget':     # entry 0 opens with a line naming target 999
    line = b'999' + first[first.index(b'\t'):first.index(b'\n') + 1] if b'\t' in first.split(b'\n')[0] else b'999\n'
    rows[0][1] = line + first
    rows[0][2] = len(rows[0][1])
elif edit.startswith('length'):  # entry 2 keeps its bytes, its index length becomes N
    for r in rows:
        if r[0] == 2:
            r[2] = int(edit[6:])
elif edit == 'short':        # entry 2 one position shorter than it is
    for r in rows:
        if r[0] == 2:
            r[2] -= 25
elif edit == 'twice':        # entry 3 filed under key 2 as well
    for r in rows:
        if r[0] == 3:
            r[0] = 2
out, index = bytearray(), []
for k, e, n in rows:
    index.append('%d\t%d\t%d\n' % (k, len(out), n))
    out += e
open(dst, 'wb').write(out)
open(dst + '.index', 'w').write(''.join(index))
open(dst + '.dbtype', 'wb').write(open(src + '.dbtype', 'rb').read())
PY
}
for variant in aln_noquery aln_notarget aln_length0 clu_noquery clu_notarget clu_length0 pref_notarget \
    pref_length0 res_length0 msa_length0; do
    entries "${variant%%_*}" "$variant" "${variant#*_}"
done
for edit in length0 length1 twice; do entries prof prof_$edit $edit; done
awk -v OFS='\t' '$1 == 2 { print $1, $2; next } 1' prof.index > prof_twofields.index
cp prof prof_twofields; cp prof.dbtype prof_twofields.dbtype
for p in prof_length0 prof_length1 prof_twice prof_twofields; do
    for f in prof_h prof_h.index prof_h.dbtype; do cp "$f" "${f/prof/$p}"; done
done

# Sequence databases: NULs turned into letters, NULs dropped with the index
# moved along (every sequence loses its last residue), a header index that
# ends early, a last entry reaching past the data.
seqdb() { mkdir "$1"; cp ex.dbtype ex_h ex_h.index ex_h.dbtype "$1/"; cp ex "$1/ex"; cp ex.index "$1/ex.index"; }
seqdb nulletter; tr '\0' 'A' < ex > nulletter/ex
seqdb nuldropped; tr -d '\0' < ex > nuldropped/ex
awk -v OFS='\t' '{ print $1, $2 - NR + 1, $3 - 1 }' ex.index > nuldropped/ex.index
seqdb fewheaders; head -n 20 ex_h.index > fewheaders/ex_h.index
seqdb pastend; awk -v OFS='\t' '$1 == 29 { $3 = $3 + 10 } 1' ex.index > pastend/ex.index
key20=$(sed -n 21p ex.index | cut -f1)

Q="Corrupt result entry 999 in database"
NOQ="the query key 999 is not in the query database"
NOT="the target key 999 is not in the target database"
ZERO="Entry 2 with index length 0 does not hold even its NUL terminator"
PROFILE="does not hold a profile of that length"
SEQ="does not hold a sequence of that length"
# One row per reader: the command (R stands for the corrupt database) and
# the message it must print.
while IFS='|' read -r db cmd msg; do
    [ -z "$db" ] && continue
    rm -rf o o.* o_* tmp
    refused ${cmd//R/$db} --threads 2 "$msg"
    [ -e o.dbtype ] && fail "'${cmd//R/$db}' left a finished output"
done <<ROWS
aln_noquery|createseqfiledb ex R o|$Q aln_noquery: $NOQ ex
clu_noquery|createseqfiledb ex R o|$Q clu_noquery: $NOQ ex
aln_noquery|expandaln ex ex R aln o|$Q aln_noquery: $NOQ ex
aln_noquery|offsetalignment ex ex ex ex R o|$Q aln_noquery: $NOQ ex
clu_noquery|result2repseq ex R o|$Q clu_noquery: $NOQ ex
aln_noquery|result2stats ex ex R o --stat linecount|$Q aln_noquery: $NOQ ex
aln_noquery|result2msa ex ex R o|$Q aln_noquery: $NOQ ex
aln_notarget|lca ext R o|Corrupt result entry 0 in database aln_notarget: $NOT ext
pref_notarget|lca ext R o|Corrupt result entry 0 in database pref_notarget: $NOT ext
aln_notarget|offsetalignment ex ex ex ex R o|Corrupt result entry 0 in database aln_notarget: $NOT ex
aln_notarget|taxonomyreport ext R o|Corrupt result entry 0 in database aln_notarget: $NOT ext
pref_notarget|taxonomyreport ext R o|Corrupt result entry 0 in database pref_notarget: $NOT ext
clu_notarget|taxonomyreport ext R o|Corrupt result entry 0 in database clu_notarget: $NOT ext
aln_notarget|result2stats ex ex R o --stat strlen|Corrupt result entry 0 in database aln_notarget: $NOT ex
clu_notarget|result2repseq ex R o|Corrupt result entry 0 in database clu_notarget: $NOT ex
aln_length0|addtaxonomy ext R o|$ZERO
res_length0|addtaxonomy ext R o|$ZERO
aln_length0|clust ex R o|$ZERO
clu_length0|createseqfiledb ex R o|$ZERO
aln_length0|lca ext R o|$ZERO
pref_length0|lca ext R o|$ZERO
msa_length0|msa2profile R o|$ZERO
aln_length0|convertalis ex ex R o|$ZERO
res_length0|taxonomyreport ext R o|$ZERO
prof_length0|profile2consensus R o|Entry 2 with index length 0 $PROFILE
prof_length1|profile2consensus R o|Entry 2 with index length 1 $PROFILE
prof_twofields|profile2consensus R o|Entry 2 with index length 0 $PROFILE
prof_twice|profile2consensus R o|Entry 2 appears more than once in the index
prof_length1|search R ex o tmp|Entry 2 with index length 1 $PROFILE
prof_twice|profile2pssm R o|Entry 2 appears more than once in the index
nulletter/ex|indexdb R R|Entry 0 with index length $(head -1 ex.index | cut -f3) $SEQ
nuldropped/ex|indexdb R R|Entry 0 with index length $(($(head -1 ex.index | cut -f3) - 1)) $SEQ
nuldropped/ex|createindex R tmp|$SEQ
nuldropped/ex|prefilter ex R o|$SEQ
fewheaders/ex|indexdb R R|Entry $key20 of fewheaders/ex has no header entry
fewheaders/ex|createindex R tmp|has no header entry
pastend/ex|clust R aln o|does not lie inside the data
ROWS
for d in nulletter nuldropped fewheaders; do
    ls $d | grep -q idx && fail "indexdb left a part of an index in $d: $(ls $d | grep idx | tr '\n' ' ')"
done

# At the limits the same readers run: an empty entry (index length 1) under a
# key no query has names nothing, a profile one position short is still a
# profile (its consensus one residue shorter, as computed from the index),
# an empty profile is its NUL alone.
entries clu clu_empty noquery
python3 - <<'PY'
d = open('clu_empty', 'rb').read(); idx = open('clu_empty.index').read().split('\n')
k, o, n = idx[-2].split('\t'); open('clu_empty', 'ab').write(b'\0')
idx[-2] = '%s\t%d\t1' % (k, len(d)); open('clu_empty.index', 'w').write('\n'.join(idx))
PY
expect_status 0 "$QUELMO" createseqfiledb ex clu_empty o_empty --threads 2
expect_status 0 "$QUELMO" result2repseq ex clu_empty o_rep --threads 2
entries prof prof_short short
for f in prof_h prof_h.index prof_h.dbtype; do cp "$f" "${f/prof/prof_short}"; done
expect_status 0 "$QUELMO" profile2consensus prof prof_cons --threads 1
expect_status 0 "$QUELMO" profile2consensus prof_short short_cons --threads 1
want=$(awk '$1 == 2 { print ($3 - 1) / 25 - 1 + 2 }' prof.index)
got=$(awk '$1 == 2 { print $3 }' short_cons.index)
[ "$got" = "$want" ] || fail "consensus of a profile one position short: index length $got, expected $want"
printf '>e\n\n>f\nMKVLAAGIVGLLLAQ\n' > em.fa
expect_status 0 "$QUELMO" createdb em.fa em
expect_status 0 "$QUELMO" prefilter em em em_pref -k 5
expect_status 0 "$QUELMO" align em em em_pref em_aln
expect_status 0 "$QUELMO" result2profile em em em_aln em_prof
[ "$(awk '$1 == 0 { print $3 }' em_prof.index)" = 1 ] || fail "the empty query's profile is not the NUL alone"
expect_status 0 "$QUELMO" profile2consensus em_prof em_cons
finish
