# A k-mer index whose blocks contradict each other (an entry naming a target
# beyond the count, k-mer offsets that leave the entry array, sequence offsets
# beyond the sequence data, a count or metadata block cut short) is refused when it is
# opened, with the corrupt-database message; it never reaches the matcher.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../pipeline/refused.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db
# A small table: 5-mers over an 8-letter alphabet.
IDX="-k 5 --alph-size 8"
expect_status 0 "$QUELMO" indexdb db db $IDX
expect_status 0 "$QUELMO" prefilter db db.idx good $IDX
# Without the index's settings on the command line the search takes them from
# the index (k-mers over its 8 letters, not over the default 21).
expect_status 0 "$QUELMO" prefilter db db.idx plain
same_db good plain

# patch DIR BLOCK OFFSET FORMAT VALUE: a copy of the index with one value of
# one block overwritten (python struct format, little endian).
patch() {
    mkdir "$1"
    cp db.idx db.idx.index db.idx.dbtype "$1/"
    python3 - "$1/db.idx" "$2" "$3" "$4" "$5" <<'PY'
import struct, sys
path, block, offset, fmt, value = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
start = {int(l.split('\t')[0]): int(l.split('\t')[1]) for l in open(path + '.index') if l.strip()}[block]
with open(path, 'r+b') as f:
    f.seek(start + offset)
    f.write(struct.pack('<' + fmt, value))
PY
}
ENTRIES=9 ENTRIESOFFSETS=10 SEQCOUNT=13 SEQOFFSETS=16
patch target "$ENTRIES" 0 I 4294967295
patch lastentry "$ENTRIES" 6 I 248
patch kmeroffset "$ENTRIESOFFSETS" 24 Q 1099511627776
patch seqoffset "$SEQOFFSETS" 8 Q 1099511627776
patch seqcount "$SEQCOUNT" 0 Q 1000000000
mkdir short && cp db.idx db.idx.dbtype short/ && awk -F'\t' -v OFS='\t' '$1 == 13 { $3 = 4 } 1' db.idx.index > short/db.idx.index
mkdir shortmeta && cp db.idx db.idx.dbtype shortmeta/ && awk -F'\t' -v OFS='\t' '$1 == 1 { $3 = 20 } 1' db.idx.index > shortmeta/db.idx.index

CORRUPT="Corrupt index:"
refused prefilter db target/db.idx x $IDX       "$CORRUPT a k-mer entry names a target beyond the target count"
refused prefilter db lastentry/db.idx x $IDX    "$CORRUPT a k-mer entry names a target beyond the target count"
refused prefilter db kmeroffset/db.idx x $IDX   "$CORRUPT the k-mer offsets do not ascend to the entry count"
refused prefilter db seqoffset/db.idx x $IDX    "$CORRUPT the sequence offsets do not ascend inside the sequence data"
refused prefilter db seqcount/db.idx x $IDX     "$CORRUPT"
refused prefilter db short/db.idx x $IDX        "$CORRUPT a count block is shorter than 8 bytes"
refused prefilter db shortmeta/db.idx x $IDX    "$CORRUPT the metadata block is shorter than 48 bytes"
finish
