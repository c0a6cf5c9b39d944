# Inconsistent databases and result lines never reach a kernel: an index entry
# outside its data file, a sequence entry whose index length does not fit
# the bytes it points at (length 0 or 1, an offset inside another entry), a
# key on two entries of a sequence database, a
# blank line or a key that is not a number in a prefilter or alignment entry.
# Each row exits 1 with the corrupt-database or corrupt-result error and
# changes no file.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/refused.inc"

expect_status 0 "$QUELMO" createdb "$PROTEINS" db
expect_status 0 "$QUELMO" prefilter db db pref --threads 1 -k 5
expect_status 0 "$QUELMO" align db db pref aln --threads 1
# Target entries with key 2 (a hit of query 2) broken in several ways.
grep -q -P '^2\t' <(dbtool dump pref | sed -n '/^== 2$/,/^== 3$/p') || fail "fixture: query 2 does not hit itself"
broken() { # DIR AWK-PROGRAM: a copy of db whose index is rewritten by the program
    mkdir "$1"
    cp db db.dbtype db_h db_h.index db_h.dbtype "$1/"
    awk -F'\t' -v OFS='\t' "$2" db.index >"$1/db.index"
}
broken len0 '$1 == 2 { $3 = 0 } 1'
broken len1 '$1 == 2 { $3 = 1 } 1'
broken shifted '$1 == 2 { $2 = $2 + 5 } 1'
broken beyond '$1 == 2 { $2 = 100000000 } 1'
broken overlong '$1 == 2 { $3 = 100000000 } 1'
broken dupkey '$1 == 5 { $1 = 4 } 1'
broken dupunsorted '$1 == 5 { $1 = 1 } 1'

# result DIR ENTRY-TEXT: a one-entry result database (key 2) with that text.
result() {
    mkdir "$1"
    printf "$2"'\0' >"$1/res"
    printf '2\t0\t%d\n' $(($(wc -c <"$1/res"))) >"$1/res.index"
    cp "$3.dbtype" "$1/res.dbtype"
}
result blankpref '2\t50\t0\n\n3\t40\t0\n' pref
result wordpref 'two\t50\t0\n' pref
result blankaln '2\t100\t1.000\t1E-50\t0\t10\t11\t0\t10\t11\n\n' aln
result wordaln 'x2\t100\t1.000\t1E-50\t0\t10\t11\t0\t10\t11\n' aln
result hugepref '99999999999\t50\t0\n' pref

SHORT="does not hold a sequence of that length"
OUTSIDE="does not lie inside the data"
for mode in len0 len1 shifted; do
    refused align db $mode/db pref x --threads 1                 "$SHORT"
    refused alignall $mode/db aln x --threads 1                  "$SHORT"
    refused alignbykmer db $mode/db pref x --threads 1           "$SHORT"
    refused rescorediagonal db $mode/db pref x --threads 1       "$SHORT"
    refused align $mode/db db pref x --threads 4                 "$SHORT"
done
for mode in beyond overlong; do
    refused align db $mode/db pref x                             "$OUTSIDE"
    refused prefilter db $mode/db x                              "$OUTSIDE"
    refused convert2fasta $mode/db x.fa                          "$OUTSIDE"
done
refused prefilter beyond/db db x                                 "$OUTSIDE"
# Every reader of a sequence database refuses such entries when it opens it,
# not only the aligners.
for mode in len0 len1; do
    refused prefilter db $mode/db x                              "$SHORT"
    refused search $mode/db db x tmp                             "$SHORT"
    refused convert2fasta $mode/db x.fa                          "$SHORT"
done
TWICE="appears more than once in the index"
for mode in dupkey dupunsorted; do
    refused prefilter db $mode/db x                              "$TWICE"
    refused search db $mode/db x tmp                             "$TWICE"
    refused unpackdb $mode/db unpacked                           "$TWICE"
    refused convert2fasta $mode/db x.fa                          "$TWICE"
done

KEY="Corrupt result entry 2 in database"
for r in blankpref wordpref hugepref; do
    refused align db db $r/res x --threads 1                     "$KEY $r/res"
    refused alignbykmer db db $r/res x --threads 1               "$KEY $r/res"
    refused rescorediagonal db db $r/res x --threads 1           "$KEY $r/res"
    refused alignall db $r/res x --threads 1                     "$KEY $r/res"
done
for r in blankaln wordaln; do
    refused align db db $r/res x --threads 1                     "$KEY $r/res"
    refused alignall db $r/res x --threads 1                     "$KEY $r/res"
done
finish
