# Nucleotide search, module by module, on 41 pieces of a human chromosome 1
# fragment: 30 pieces of 800 bases 2,000 apart, 5 reverse complements and 5
# pieces shifted by 400 bases, so that each shifted piece shares 400 identical
# bases with the piece before it. The aligner must report those overlaps at
# identity 1.000 at the right positions, in both directions.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"

expect_status 0 "$QUELMO" createdb "$DNA" db
check_db db 1
check_db db_h 12
expect_status 0 "$QUELMO" prefilter db db pref
check_db pref 7
check_hits pref db db
expect_status 0 "$QUELMO" align db db pref aln -a
check_db aln 5
check_alns aln db db pref
# the banded aligner and the nucleotide prefilter: same results on one thread
expect_status 0 "$QUELMO" prefilter db db pref1 --threads 1 --split 3 --split-mode 0
same_db pref pref1
expect_status 0 "$QUELMO" align db db pref aln1 -a --threads 1
same_db aln aln1

# key of each piece by name; names carry the chromosome start
awk -F'\t' '{ print $2 "\t" $1 }' db.lookup | sort > names
dump aln | awk -F'\t' '/^== / { q = substr($0, 4); next } { print q "\t" $0 }' > hits
n_self=$(awk -F'\t' '$1 == $2 && $4 == "1.000" && $5 == "0.000E+00" && $6 == 0 && $7 == 799 && $9 == 0 && $10 == 799' hits | wc -l)
[ "$n_self" -eq 41 ] || fail "$n_self exact self hits, expected 41"
key() { awk -F'\t' -v n="$1" '$1 == n { print $2 }' names; }
for s in 400 4400 8400 12400 16400; do
    shifted=$(key "chr1frag_${s}_$((s + 799))_shifted")
    plain=$(key "chr1frag_$((s - 400))_$((s + 399))")
    # shifted piece 0..399 is plain piece 400..799, and the other way round
    awk -F'\t' -v q="$shifted" -v t="$plain" '$1 == q && $2 == t && $4 == "1.000" && $6 == 0 && $7 == 399 && $9 == 400 && $10 == 799 && $12 == "400M"' hits | grep -q . \
        || fail "shifted piece at $s does not find its overlap"
    awk -F'\t' -v q="$plain" -v t="$shifted" '$1 == q && $2 == t && $4 == "1.000" && $6 == 400 && $7 == 799 && $9 == 0 && $10 == 399 && $12 == "400M"' hits | grep -q . \
        || fail "piece at $((s - 400)) does not find the shifted piece"
done
finish
