# result2rbh keeps the lines right after the first scored line that carry its
# score, each target once (a pair of two alignments of one score, whatever
# their spans); one table row per entry shape.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
# name ; second-column scores of the entry's lines (x: no second column;
# s@k: score s for target k, else the line's number) ; kept lines (1-based)
rows=(
  "one_line;100;"
  "equal_run;100 100 100 90;2 3"
  "other_score_ends;100 90 100;"
  "leading_zero;0 50 50;3"
  "negative_scores;-5 -5;2"
  "missing_column_ends;100 100 x 100;2"
  "no_score_before_reference;x 70 70;3"
  "one_pair_twice;100 100 100@2 100;2 4"
)
: > in.tsv; : > want.txt
key=0
for row in "${rows[@]}"; do
    IFS=';' read -r name scores kept <<< "$row"
    n=0
    for s in $scores; do
        n=$((n + 1))
        target=$n
        case "$s" in *@*) target=${s#*@}; s=${s%@*} ;; esac
        # the line's number stands for its spans: two alignments of one
        # pair differ in them
        if [ "$s" = x ]; then line="$target"; else line="$target	$s	$name	$n"; fi
        printf '%s\t%s\n' "$key" "$line" >> in.tsv
        for k in $kept; do [ "$k" = "$n" ] && printf '%s\n' "$line" >> want.txt; done
    done
    key=$((key + 1))
done
expect_status 0 "$QUELMO" tsv2db in.tsv merged --output-dbtype 5
expect_status 0 "$QUELMO" result2rbh merged rbh --threads 3
dump_db rbh > got.txt
expect_same got.txt want.txt
[ "$(cut -f1 rbh.index | tr '\n' ' ')" = "0 1 2 3 4 5 6 7 " ] || fail "every input key, in order"
cmp -s merged.dbtype rbh.dbtype || fail "type word not kept"
finish
