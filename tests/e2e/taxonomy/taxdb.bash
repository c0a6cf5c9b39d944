# Helpers of the taxonomy end-to-end tests (sourced after lib.sh).

# entries DB: "key<TAB>text" per entry in key order; the data may be split
# into one file per thread.
entries() {
    if [ -f "$1" ]; then cp "$1" "$1.joined"; else
        for i in $(seq 0 1000); do [ -f "$1.$i" ] || break; cat "$1.$i"; done > "$1.joined"
    fi
    sort -n -k1,1 "$1.index" | while read -r key off len; do
        printf '%s\t' "$key"; dd if="$1.joined" bs=1 skip="$off" count=$((len - 1)) 2>/dev/null
    done
}

# make_taxdb NAME: six protein sequences (keys 0-5) with the hand-made dump
# and the mapping 0->21 1->22 2->32 3->99 (merged into 21) 4->555 (no such
# taxon); key 5 has no mapping line.
make_taxdb() {
    printf '>s0\nMKV\n>s1\nMKI\n>s2\nMKL\n>s3\nMKA\n>s4\nMKC\n>s5\nMKD\n' > "$1.fa"
    "$QUELMO" createdb "$1.fa" "$1" > /dev/null || fail "createdb $1"
    for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "$1_$f.dmp"; done
    printf '0\t21\n1\t22\n2\t32\n3\t99\n4\t555\n' > "$1_mapping"
}

# result_db NAME TYPE: a database from "key<TAB>line" rows on standard input.
result_db() {
    cat > "$1.tsv"
    "$QUELMO" tsv2db "$1.tsv" "$1" --output-dbtype "$2" > /dev/null || fail "tsv2db $1"
}
