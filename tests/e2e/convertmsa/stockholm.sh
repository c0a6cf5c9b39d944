#!/bin/bash
# convertmsa: one MSA entry per Stockholm alignment, rows as aligned FASTA.
. "$QUELMO_E2E_LIB"

F=$QUELMO_FIXTURES/import
entry() { # db key -> entry text without its NUL
    read -r off len < <(awk -v k="$2" '$1 == k {print $2, $3}' "$1.index")
    dd if="$1" bs=1 skip="$off" count=$((len - 1)) 2>/dev/null
}
# The rows of an alignment as the entry should hold them: blocks joined in
# first-appearance order, '.' as '-'. $2 is the identifier of the first row.
expected_rows() {
    awk -v id="$2" '/^#/ || /^\/\// || NF < 2 {next}
        !($1 in seq) {order[n++] = $1}
        {seq[$1] = seq[$1] $2}
        END {for (i = 0; i < n; i++) {gsub(/\./, "-", seq[order[i]]);
             printf ">%s%s\n%s\n", (i == 0 && id != "" ? id " " : ""), order[i], seq[order[i]]}}' "$1"
}

expect_status 0 "$QUELMO" convertmsa "$F/globins4.sto" glob
[ "$(od -An -tu4 glob.dbtype | tr -d ' ')" = 11 ] || fail "MSA type"
entry glob 0 > got; expected_rows "$F/globins4.sto" "" > want
expect_same got want
[ -e glob.lookup ] || [ -e glob_h ] && fail "lookup or header database written"

cat "$F/fn3_excerpt.sto" "$F/globins4.sto" > two.sto
expect_status 0 "$QUELMO" convertmsa two.sto two
cut -f1 two.index > keys; printf '0\n1\n' > want.keys
expect_same keys want.keys
entry two 0 > got; expected_rows "$F/fn3_excerpt.sto" PF00041.20 > want
expect_same got want
expect_status 0 "$QUELMO" convertmsa two.sto byid --identifier-field 0
entry byid 0 | head -1 > got; printf '>fn3 LAR_DROME/418-503\n' > want
expect_same got want

gzip -c two.sto > two.sto.gz
expect_status 0 "$QUELMO" convertmsa two.sto.gz twogz
expect_same twogz two

# name | Stockholm text (printf format) | expected entry 0 | expected entry 1
rows=(
  "empty_alignment|# STOCKHOLM 1.0\n//\n||"
  "ends_inside|# STOCKHOLM 1.0\na AC\n//\n# STOCKHOLM 1.0\nb GG\n|>a\nAC\n|-"
  "invalid_sequence|# STOCKHOLM 1.0\nlonely\n//\n# STOCKHOLM 1.0\nc TT\n//\n|>c\nTT\n|-"
  "invalid_annotation|# STOCKHOLM 1.0\n#=GF AC\nx AA\n//\n# STOCKHOLM 1.0\nd CC\n//\n|>d\nCC\n|-"
  "markup_ignored|# STOCKHOLM 1.0\n#=GS a AC X1\na A.C\n#=GR a SS ...\n#=GC RF xxx\n//\n|>a\nA-C\n|-"
  "carriage_return_header|# STOCKHOLM 1.0\r\na AC\n//\n# STOCKHOLM 1.0\nb GG\n//\n|>b\nGG\n|-"
  "version_prefix_only|# STOCKHOLM 1.00\na AC\n//\n# STOCKHOLM 1.0\nb GG\n//\n|>b\nGG\n|-"
  "feature_name_prefix_only|# STOCKHOLM 1.0\n#=GF ACX wrong\n#=GF AC right\n#=GF ACCESSION worse\na AC\n//\n|>right a\nAC\n|-"
  "indented_comment_is_sequence|# STOCKHOLM 1.0\n  #x GG\n//\n|>#x\nGG\n|-"
  "repeated_name_in_block|# STOCKHOLM 1.0\na AC\nb GGCC\na TT\n//\n|>a\nACTT\n>b\nGGCC\n|-"
)
for row in "${rows[@]}"; do
    IFS='|' read -r name text first second <<< "$row"
    # shellcheck disable=SC2059
    printf "$text" > "$name.sto"
    expect_status 0 "$QUELMO" convertmsa "$name.sto" "$name"
    # shellcheck disable=SC2059
    printf "$first" > want
    entry "$name" 0 > got
    expect_same got want
    if [ "$second" = "-" ]; then
        [ "$(wc -l < "$name.index")" -eq 1 ] || fail "$name: expected one entry"
    fi
done
expect_status 0 "$QUELMO" convertmsa invalid_sequence.sto inv
expect_contains err "Invalid sequence!"
expect_status 0 "$QUELMO" convertmsa invalid_annotation.sto inv2
expect_contains err "Invalid annotation!"

# A file cut inside its last alignment (no "//" line) keeps the complete
# alignments before it and says that the last one was left out, plain or gzip.
cat "$F/fn3_excerpt.sto" "$F/globins4.sto" > whole.sto
head -n $(($(grep -n '^//' whole.sto | tail -1 | cut -d: -f1) - 1)) whole.sto > cut.sto
gzip -c cut.sto > cut.sto.gz
for f in cut.sto cut.sto.gz; do
    rm -f cut cut.index cut.dbtype
    expect_status 0 "$QUELMO" convertmsa $f cut
    expect_contains out "The last alignment of $f has no \"//\" line and was left out: the file may be cut."
    [ "$(cut -f1 cut.index | tr '\n' ' ')" = "0 " ] || fail "$f: entries $(cut -f1 cut.index | tr '\n' ' ')"
done
expect_status 0 "$QUELMO" convertmsa two.sto whole
grep -q "left out" out && fail "a whole file was reported as cut"

# Every row spans every column: a row cut short or run long (also across
# the blocks of a wrapped alignment) is refused, naming the alignment, its
# last line and the row, and no finished database is left.
ragged=(
  "ragged_short|# STOCKHOLM 1.0\na MKV-LA\nb MKVQLA\n//\n# STOCKHOLM 1.0\nc MKVLA\nd MRVL\n//\n|Alignment 1 of ragged_short.sto (ending in line 8) is ragged: row d has 4 columns, row c 5"
  "ragged_long|# STOCKHOLM 1.0\na MK\nb MKV\n//\n|Alignment 0 of ragged_long.sto (ending in line 4) is ragged: row b has 3 columns, row a 2"
  "ragged_block|# STOCKHOLM 1.0\na MK\nb MK\n\na VL\nb V\n//\n|Alignment 0 of ragged_block.sto (ending in line 7) is ragged: row b has 3 columns, row a 4"
  "ragged_third_row|# STOCKHOLM 1.0\na M.K\nb M-K\nc MK\n//\n|row c has 2 columns, row a 3"
)
for row in "${ragged[@]}"; do
    IFS='|' read -r name text message <<< "$row"
    # shellcheck disable=SC2059
    printf "$text" > "$name.sto"
    expect_status 1 "$QUELMO" convertmsa "$name.sto" "$name"
    expect_contains err "$message"
    [ -e "$name.dbtype" ] && fail "$name: a ragged alignment left a finished database"
done

expect_status 1 "$QUELMO" convertmsa missing.sto none
expect_contains err "missing.sto"
finish
