# --taxon-list keeps only targets whose taxon satisfies the expression:
# a taxon id keeps it and its descendants, ',' is "or", '!' negates, and
# unmapped targets fail every plain id.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/fixtures.bash"

make_db "$PROTEINS" db
make_db "$PROTEINS" q
# keys 0-19: human (9606, below 9605), 20-39: mouse (10090), 40-59 unmapped.
awk 'BEGIN { for (k = 0; k < 40; k++) printf "%d\t%d\n", k, k < 20 ? 9606 : 10090 }' > db_mapping
printf '1\t|\t1\t|\tno rank\t|\n9605\t|\t1\t|\tgenus\t|\n9606\t|\t9605\t|\tspecies\t|\n10090\t|\t1\t|\tspecies\t|\n' > db_nodes.dmp
printf '1\t|\troot\t|\t\t|\tscientific name\t|\n' > db_names.dmp
: > db_merged.dmp

targets() { dump_result "$1" | awk '!/^== / { print $1 }' | sort -un; }
expect_status 0 "$QUELMO" prefilter q db all
[ "$(targets all | awk '$1 >= 20' | wc -l)" -gt 0 ] || fail "fixture finds no targets outside the filter"
check() { # expression awk-condition-on-key
    expect_status 0 "$QUELMO" prefilter q db res --taxon-list "$1"
    bad=$(targets res | awk "!($2)" | head -3)
    [ -z "$bad" ] || fail "--taxon-list $1 kept targets $bad"
    [ -n "$(targets res)" ] || fail "--taxon-list $1 kept nothing"
    rm -f res res.*
}
check 9605 '$1 < 20'
check 9606,10090 '$1 < 40'
check '!9606' '$1 >= 20'
finish
