# swapdb needs memory for the keys its lines name, not for the largest of
# them: keys near 2^32 give their entries under a 2 GB address-space limit
# (a table indexed by key would need 32 GB); swapresults does the same for a
# target database with such keys. A key beyond 32 bits is refused.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
# Sanitizer builds reserve far more address space than they use.
limited() {
    if ldd "$QUELMO" 2>/dev/null | grep -q -e libasan -e libtsan; then "$@"; else (ulimit -v 2000000; "$@"); fi
}
printf '1\t4000000000\tfar\n2\t4294967295\n2\t4000000000\n3\t7\n' > map.tsv
expect_status 0 "$QUELMO" tsv2db map.tsv map --output-dbtype 12
expect_status 0 limited "$QUELMO" swapdb map swapped --threads 3
[ "$(cut -f1 swapped.index | tr '\n' ' ')" = "7 4000000000 4294967295 " ] ||
    fail "keys: $(cut -f1 swapped.index | tr '\n' ' ')"
dump_db swapped > got
printf '3\n1\tfar\n2\n2\n' > want
sort got > got.sorted; sort want > want.sorted
expect_same got.sorted want.sorted
expect_status 0 limited "$QUELMO" swapdb map split --split-memory-limit 1
dump_db split > got.split
expect_same got got.split

printf '1\t99999999999\n' > huge.tsv
expect_status 0 "$QUELMO" tsv2db huge.tsv huge --output-dbtype 12
expect_status 1 "$QUELMO" swapdb huge x
expect_contains err 'Corrupt result entry 1 in database huge: the line "99999999999" does not start with a target key'
[ -e x.dbtype ] && fail "a refused run wrote its output"

# A target database keyed near 2^32: every target gets an entry.
printf '>a\nMKVLAAGIVGLLLAAPAFAAQ\n>b\nMKVLAAGIVGLLLAAPAFAAQ\n' > s.fa
expect_status 0 "$QUELMO" createdb s.fa s
printf '0\t4000000000\t0\n1\t4294967295\t0\n' > s.keys
awk 'NR == FNR { k[$1] = $2; next } { $1 = k[$1]; print }' OFS='\t' s.keys s.index > s.new && mv s.new s.index
awk 'NR == FNR { k[$1] = $2; next } { $1 = k[$1]; print }' OFS='\t' s.keys s_h.index > s_h.new && mv s_h.new s_h.index
printf '4000000000\t4294967295\t50\t0\n' > pref.tsv
expect_status 0 "$QUELMO" tsv2db pref.tsv pref --output-dbtype 7
expect_status 0 limited "$QUELMO" swapresults s s pref swapped_pref --threads 2
[ "$(cut -f1 swapped_pref.index | tr '\n' ' ')" = "4000000000 4294967295 " ] ||
    fail "swapresults keys: $(cut -f1 swapped_pref.index | tr '\n' ' ')"
finish
