# rescorediagonal on prefilter lines whose 16-bit diagonal stands for no
# diagonal of the pair: every writer of prefilter lines stores a diagonal on
# which the pair met, so such a line is refused as corrupt in every mode,
# while diagonals on the first and last column of either sequence are scored
# (and a self hit on a diagonal without one equal column is no -2^31 score).
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
printf '>a\nMKVLAAGIVALLLAAGCSSHHHHHHKLMNPQRSTVWY\n>b\nYCDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIK\n>c\nACDEFGHIKLMNPQRSTVWY\n' > s.fa
expect_status 0 "$QUELMO" createdb s.fa s -v 1
qlen=$(awk '$1 == 0 { print $3 - 2 }' s.index)   # 37
tlen=$(awk '$1 == 1 { print $3 - 2 }' s.index)   # 49

# line (query key, target key, score, diagonal) and whether it is refused
while read -r query target diagonal refused; do
  printf '%s\t%s\t10\t%s\n' "$query" "$target" "$diagonal" > p.tsv
  rm -f p p.index p.dbtype
  "$QUELMO" tsv2db p.tsv p --output-dbtype 7 -v 1 || fail "tsv2db of $diagonal failed"
  for m in 0 1 2 3 4; do
    rm -f r r.index r.dbtype
    if [ "$refused" = yes ]; then
      expect_status 1 "$QUELMO" rescorediagonal s s p r --rescore-mode $m --threads 1
      expect_contains err "Corrupt result entry $query in database p: the line \"$target	10	$diagonal\" has a diagonal that lies outside both sequences"
    else
      expect_status 0 "$QUELMO" rescorediagonal s s p r --rescore-mode $m --threads 1
      grep -q -- "-2147483648" r && fail "mode $m, diagonal $diagonal: score -2147483648"
    fi
  done
done <<ROWS
0 1 30000 yes
0 1 $qlen yes
0 1 -$tlen yes
0 0 -$qlen yes
0 1 $((qlen - 1)) no
0 1 -$((tlen - 1)) no
0 1 0 no
0 0 0 no
2 2 1 no
ROWS
# the query's last column (Y) against the target's first (Y): one aligned column
printf '0\t1\t10\t%s\n' $((qlen - 1)) > p.tsv
rm -f p p.index p.dbtype
"$QUELMO" tsv2db p.tsv p --output-dbtype 7 -v 1
rm -f r r.index r.dbtype
expect_status 0 "$QUELMO" rescorediagonal s s p r --rescore-mode 3 --threads 1 -e 1000000 --min-seq-id 0 -c 0
[ "$(tr -d '\0' < r | cut -f5-10)" = "$(printf '%s\t%s\t%s\t0\t0\t%s' $((qlen - 1)) $((qlen - 1)) "$qlen" "$tlen")" ] ||
  fail "one-column overlap: $(tr -d '\0' < r)"
finish
