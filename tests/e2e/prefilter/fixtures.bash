# Helpers shared by the prefilter and indexdb end-to-end tests (sourced, not
# a test itself). make_db FASTA DB [TYPE] builds a sequence database with
# `quelmo createdb` when that command is available, and otherwise writes the
# same database files directly (entries "SEQ\n\0", keys 0..n-1 in file order).

write_dbtype() { # file type
    printf "\\x$(printf %02x "$2")\\x00\\x00\\x00" > "$1"
}

make_db() { # fasta db [type: 0 amino acid, 1 nucleotide]
    fasta=$1; db=$2; type=${3:-0}
    if "$QUELMO" createdb "$fasta" "$db" --dbtype "$((type + 1))" -v 0 >/dev/null 2>&1; then
        return 0
    fi
    awk -v db="$db" '
        function flush() {
            if (name == "") return
            printf "%s\n%c", seq, 0 > db
            printf "%d\t%d\t%d\n", key, off, length(seq) + 2 > (db ".index")
            off += length(seq) + 2
            printf "%s\n%c", head, 0 > (db "_h")
            printf "%d\t%d\t%d\n", key, hoff, length(head) + 2 > (db "_h.index")
            hoff += length(head) + 2
            printf "%d\t%s\t0\n", key, name > (db ".lookup")
            key++
        }
        BEGIN { key = 0; off = 0; hoff = 0; name = "" }
        /^>/ { flush(); head = substr($0, 2); split(head, w, " "); name = w[1]; seq = ""; next }
        { gsub(/[ \t\r]/, ""); seq = seq $0 }
        END { flush() }' "$fasta"
    write_dbtype "$db.dbtype" "$type"
    write_dbtype "${db}_h.dbtype" 12
}

FIXTURE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# 60 real protein domains (SCOPe 40%).
PROTEINS="$FIXTURE_DIR/scope60.fa"

# Every entry of a database (single or numbered data files) as "== key" and its text, in key order.
dump_result() { # db
    python3 - "$1" <<'PY'
import os, sys
db = sys.argv[1]
# One data file, or numbered ones whose offsets run on globally.
if os.path.exists(db):
    data = open(db, 'rb').read()
else:
    data, n = b'', 0
    while os.path.exists('%s.%d' % (db, n)):
        data += open('%s.%d' % (db, n), 'rb').read()
        n += 1
rows = []
for line in open(db + '.index'):
    key, off, length = line.split('\t')
    rows.append((int(key), int(off), int(length)))
for key, off, length in sorted(rows):
    sys.stdout.write('== %d\n' % key)
    sys.stdout.write(data[off:off + length - 1].decode())
PY
}
