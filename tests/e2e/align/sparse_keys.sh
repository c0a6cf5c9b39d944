# Targets are found by their keys whatever their spread: a target database
# whose keys are k * 10 (looked up in a table with holes) or k * 100000 (too
# sparse for a table) aligns exactly as the same database with keys k, line
# for line once the keys are divided back.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
. "$HERE/dbdump.inc"
expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/scope_small.fa" q
expect_status 0 "$QUELMO" prefilter q q pref --threads 2

# spread DIR STEP: a copy of q as DIR/t with key k turned into k * STEP, and
# the prefilter result as DIR/pref with its target keys turned likewise.
spread() {
    mkdir "$1"
    cp q "$1/t"
    cp q.dbtype "$1/t.dbtype"
    awk -F'\t' -v OFS='\t' -v s="$2" '{ $1 = $1 * s; print }' q.index > "$1/t.index"
    python3 - pref "$1/pref" "$2" <<'PY'
import sys
src, dst, step = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(src, 'rb').read()
out, index = b'', []
for line in open(src + '.index'):
    key, off, length = (int(x) for x in line.split('\t'))
    lines = data[off:off + length - 1].split(b'\n')
    text = b''.join(b'%d%s\n' % (int(l.split(b'\t')[0]) * step, l[len(l.split(b'\t')[0]):]) for l in lines if l)
    index.append('%d\t%d\t%d\n' % (key, len(out), len(text) + 1))
    out += text + b'\0'
open(dst, 'wb').write(out)
open(dst + '.index', 'w').write(''.join(index))
PY
    cp pref.dbtype "$1/pref.dbtype"
}

for step in 1 10 100000; do
    spread "s$step" "$step"
    expect_status 0 "$QUELMO" align q "s$step/t" "s$step/pref" "s$step/aln" --threads 3
    dump_db "s$step/aln" | awk -F'\t' -v OFS='\t' -v s="$step" '{ $1 = $1 / s; print }' > "aln$step.txt"
done
[ -s aln1.txt ] || fail "no alignments with consecutive keys"
expect_same aln1.txt aln10.txt
expect_same aln1.txt aln100000.txt
finish
