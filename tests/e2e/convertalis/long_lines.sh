# convertalis keeps result lines of 1024 bytes and more (an accession of 1,100
# characters) in the fixed layouts, in SAM and in the HTML page, instead of
# dropping them with a warning.
. "$QUELMO_E2E_LIB"
long=$(awk 'BEGIN { s = ""; while (length(s) < 1100) s = s "longname"; print substr(s, 1, 1100) }')
printf '>%s\nMKVLAWTTPLGGMKVLAWTTPLGG\n>short\nMKVLAWTTPLGGMKVLAWTTPLGA\n' "$long" > q.fa
expect_status 0 "$QUELMO" createdb q.fa q
printf '0\t0\t50\t1.000\t1.000E-10\t0\t23\t24\t0\t23\t24\t24M\n0\t1\t40\t0.950\t1.000E-08\t0\t23\t24\t0\t23\t24\t24M\n' > aln.tsv
expect_status 0 "$QUELMO" tsv2db aln.tsv aln --output-dbtype 5
for mode in 2 4; do
    expect_status 0 "$QUELMO" convertalis q q aln "m$mode.tsv" --format-mode "$mode" --format-output ""
    [ "$(grep -c "^$long	" "m$mode.tsv")" -eq 2 ] || fail "mode $mode dropped a long line"
done
expect_status 0 "$QUELMO" convertalis q q aln long.sam --format-mode 1
grep -q "^@SQ	SN:$long	LN:24$" long.sam || fail "long @SQ line dropped"
[ "$(grep -c "^$long	" long.sam)" -eq 2 ] || fail "long SAM records dropped"
expect_status 0 "$QUELMO" convertalis q q aln long.html --format-mode 3
[ "$(grep -o "{\"query\": {\"accession\": \"$long\"" long.html | wc -l)" -eq 1 ] || fail "long query record dropped"
[ "$(grep -c "^{\"target\": \"$long\"" long.html)" -eq 1 ] || fail "long hit record dropped"
grep -q "Truncated line" out err && fail "a truncation warning"
finish
