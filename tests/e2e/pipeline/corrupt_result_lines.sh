# Malformed result lines are refused by every module that reads result
# lines, with the corrupt-result error naming the entry, never read as a hit
# against key 0: a first column that is not a number, empty, above 32 bits,
# a blank line, a binary line, and (alignment lines) a position whose 1-based
# form does not fit an int. A result entry whose query key the query
# database lacks is refused the same way.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
export QUELMO_FORCE_MERGE=1

awk '/^>/ { n++ } n <= 30' "$PROTEINS" > ex.fa
expect_status 0 "$QUELMO" createdb ex.fa ex
expect_status 0 "$QUELMO" prefilter ex ex ex_pref --threads 1
expect_status 0 "$QUELMO" align ex ex ex_pref aln -a --threads 1
expect_status 0 "$QUELMO" clust ex aln clu --threads 1
for f in ex ex.index ex.dbtype ex_h ex_h.index ex_h.dbtype; do cp "$f" "${f/ex/ext}"; done
for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "ext_$f.dmp"; done
awk '{ print $1 "\t" ($1 % 2 ? 21 : 32) }' ex.index > ext_mapping
expect_status 0 "$QUELMO" lca ext aln res --threads 1

# variant SRC NAME TEXT: SRC with TEXT put before the lines of entry 0;
# extra SRC NAME KEY: SRC with a copy of entry 0 under KEY.
variant() {
    python3 - "$@" <<'PY'
import sys
src, dst, how, arg = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
data = open(src, 'rb').read()
entries = []
for line in open(src + '.index'):
    k, o, n = map(int, line.split())
    entries.append((k, data[o:o + n]))
if how == 'prefix':
    text = arg.encode().decode('unicode_escape').encode('latin1')
    entries = [(k, text + e if k == 0 else e) for k, e in entries]
else:
    entries.append((int(arg), dict(entries)[0]))
out, index = bytearray(), []
for k, e in entries:
    index.append('%d\t%d\t%d\n' % (k, len(out), len(e)))
    out += e
open(dst, 'wb').write(out)
open(dst + '.index', 'w').write(''.join(index))
open(dst + '.dbtype', 'wb').write(open(src + '.dbtype', 'rb').read())
PY
}
# The rest of the first line of entry 0, after its key.
rest() { python3 -c "
import sys
d = open('$1', 'rb').read()
for l in open('$1.index'):
    k, o, n = map(int, l.split())
    if k == 0: print(d[o:o + n].split(b'\n')[0].split(b'\t', 1)[1].decode().replace('\t', '\\\\t'))" ; }

CASES="nonnum empty overflow blank binary"
for src in aln clu res; do
    r=""
    [ "$src" = clu ] || r=$(rest $src)
    tab='\t'; [ -z "$r" ] && tab=""
    variant $src ${src}_nonnum prefix "abc$tab$r\n"
    variant $src ${src}_empty prefix "$tab$r\n"
    variant $src ${src}_overflow prefix "99999999999$tab$r\n"
    variant $src ${src}_blank prefix "\n"
    variant $src ${src}_binary prefix "\x01\x7f\xfe\xff\n"
done
variant aln aln_position prefix '3\t100\t1.000\t1E-50\t2147483647\t10\t11\t0\t10\t11\t11M\n'
variant aln aln_negative prefix '3\t100\t1.000\t1E-50\t-2\t10\t11\t0\t10\t11\t11M\n'
variant aln aln_noquery extra 999

# One row per command: the result type it reads and the command line (R is
# the result database).
while IFS='|' read -r src cases cmd; do
    [ "$cases" = all ] && cases=$CASES
    [ "$src" = aln ] && [ "$cases" = "$CASES" ] && cases="$CASES position negative"
    for c in $cases; do
        R=${src}_$c
        rm -rf o o.* o_* tmp
        expect_status 1 "$QUELMO" ${cmd//R/$R} --threads 2
        expect_contains "$T/err" "Corrupt result entry "
        expect_contains "$T/err" " in database $R"
        [ ! -e o.lock ] || fail "'${cmd//R/$R}' left the lock file o.lock behind"
    done
done <<'ROWS'
aln|all|convertalis ex ex R o
aln|all|convertalis ex ex R o --format-output query,target,qstart,cigar,qaln,taln
aln|all|createtsv ex ex R o
aln|all|lca ext R o
aln|all|majoritylca ext R o
aln|all|addtaxonomy ext R o
aln|all|swapresults ex ex R o
aln|all|clust ex R o
aln|all|result2msa ex ex R o
aln|all|result2profile ex ex R o
aln|all|createseqfiledb ex R o
aln|all|summarizealis R o
aln|all|summarizeresult R o
aln|all|sortresult R o
aln|all|result2stats ex ex R o --stat linecount
aln|all|result2rbh R o
aln|all|transitivealign ex R o
aln|all|extractalignedregion ex ex R o
aln|all|expandaln ex ex R aln o
aln|all|filterresult ex ex R o
aln|all|subtractdbs R aln o
aln|all|summarizeheaders ex ex R o
aln|all|createclusearchdb ex R o
aln|all|result2dnamsa ex ex R o
aln|blank nonnum empty overflow binary|swapdb R o
clu|all|result2repseq ex R o
clu|all|mergeclusters ex o R clu
clu|all|createseqfiledb ex R o
clu|all|createtsv ex ex R o
res|all|filtertaxdb ext R o --taxon-list 2
res|all|taxonomyreport ext R o
aln|noquery|result2msa ex ex R o
aln|noquery|result2profile ex ex R o
aln|noquery|swapresults ex ex R o
ROWS
expect_contains "$T/err" "the query key 999 is not in the query database ex"
finish
