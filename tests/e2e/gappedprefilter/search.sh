# gappedprefilter: every query against every target with the gapped striped
# engine, kept by score and e-value; followed by align it finds the k-mer
# path's best target per query.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"
. "$HERE/../ungappedprefilter/exhaustive.inc"

split_dbs

expect_status 0 "$QUELMO" gappedprefilter q t g1 --threads 1
[ "$(od -An -tu4 g1.dbtype | tr -d ' ')" = 7 ] || fail "result type is not 7"
[ "$(wc -l < g1.index)" -eq 20 ] || fail "not one entry per query"
expect_status 0 "$QUELMO" gappedprefilter q t g3 --threads 3
dump_result g1 > g1.txt; dump_result g3 > g3.txt
expect_same g1.txt g3.txt
expect_hit_lines g1.txt

# A strict e-value keeps a subset of the hits, each with its score unchanged.
expect_status 0 "$QUELMO" gappedprefilter q t gstrict -e 1e-20 --threads 2
dump_result gstrict | grep -v '^== ' | sort > strict.lines
grep -v '^== ' g1.txt | sort > all.lines
[ "$(wc -l < strict.lines)" -lt "$(wc -l < all.lines)" ] || fail "-e does not filter"
[ -z "$(comm -23 strict.lines all.lines)" ] || fail "strict hits are not a subset"

# The e-value of each hit against evalue.py's: the query's own length with the
# target's residue total, for a long query on a short piece of it and a short
# query inside a long target (lengths 3.5 and 6 times apart): each such hit is
# kept just above its e-value and dropped just below it, and every other hit
# follows its own e-value.
domain() { awk -v n="$1" '/^>/ { k++; next } k == n { printf "%s", $0 }' all.fa; }
printf '>long\n%s%s\n>short\n%.60s\n' "$(domain 1)" "$(domain 2)" "$(domain 3)" > eq.fa
printf '>piece\n%.70s\n>host\n%s%s%s\n' "$(domain 1)" "$(domain 4)" "$(domain 3)" "$(domain 5)" > et.fa
make_db eq.fa eq
make_db et.fa et
expect_status 0 "$QUELMO" gappedprefilter eq et eall -e 1e300 --threads 2
dump_result eall > eall.txt
python3 "$HERE/evalue.py" eall.txt eq.index et.index > evalues
awk '$4 >= 2 * $5 && $6 > 0 { q = 1 } $5 >= 2 * $4 && $6 > 0 { t = 1 } END { exit !(q && t) }' evalues ||
    fail "no hits of lengths a factor of two apart both ways: $(tr '\n' ';' < evalues)"
for cut in $(awk '$4 >= 2 * $5 || $5 >= 2 * $4 { printf "%.17g %.17g\n", $6 * (1 - 1e-6), $6 * (1 + 1e-6) }' evalues); do
    expect_status 0 "$QUELMO" gappedprefilter eq et ecut -e "$cut" --threads 2
    dump_result ecut | awk '/^== / { q = $2; next } { print q, $1, $2 }' | sort > got.hits
    awk -v cut="$cut" '$6 <= cut + 0 { print $1, $2, $3 }' evalues | sort > want.hits
    cmp -s got.hits want.hits || fail "-e $cut keeps $(tr '\n' ';' < got.hits) instead of $(tr '\n' ';' < want.hits)"
    rm -f ecut ecut.*
done

expect_kmer_path_best g1

# QUELMO_FORCE_GPU turns the GPU path on, which needs a padded target.
expect_status 1 env QUELMO_FORCE_GPU=1 "$QUELMO" gappedprefilter q t gg
expect_contains err "Database t is not a valid GPU database"
finish
