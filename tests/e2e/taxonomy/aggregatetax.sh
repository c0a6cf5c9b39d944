#!/bin/bash
# aggregatetax votes a set's taxon from its members' taxa (uniform weights);
# aggregatetaxweights weighs members by their best alignment.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
make_taxdb tdb
# Per-sequence taxonomy results: members 10, 11 in S21, 12 in S22, 13 in S23,
# 14 unclassified.
printf '%s\n' "10	21	species	S21" "11	21	species	S21" "12	22	species	S22" "13	23	species	S23" \
    "14	0	no rank	unclassified" | result_db taxres 8
# Sets: 100 = S21, S21, S22; 101 = S21, S22, S23; 102 = only unclassified.
printf '%s\n' "100	10" "100	11" "100	12" "101	10" "101	12" "101	13" "102	14" "102	14" | result_db sets 6
expect_status 0 "$QUELMO" aggregatetax tdb sets taxres agg --tax-lineage 1
entries agg > got
printf '%s\n' "100	21	species	S21	3	3	2	0.670	d_Bacteria;g_G20;s_S21" \
    "101	20	genus	G20	3	3	3	1.000	d_Bacteria;g_G20" \
    "102	0	no rank	unclassified	2	0	0	0.000	" > want
expect_same got want

# Weights: member 12's alignment has by far the best e-value, so S22 wins set
# 100 (majority 0.5); a member with taxon 0 needs no alignment.
printf '%s\n' "10	1	50	0.9	1e-2" "11	1	50	0.9	1e-2" "12	1	50	0.9	1e-80" "13	1	50	0.9	1e-3" | result_db aln 5
expect_status 0 "$QUELMO" aggregatetaxweights tdb sets taxres aln aggw --vote-mode 1
entries aggw | grep -qP '^100\t22\tspecies\tS22\t3\t3\t1\t' || fail "weighted vote: $(entries aggw | head -1)"
entries aggw | grep -qP '^102\t0\tno rank\tunclassified\t2\t0\t0\t0.000$' || fail "unclassified set: $(entries aggw)"
# A member that is missing from the taxonomy results is an error.
printf '%s\n' "100	77" | result_db badsets 6
expect_status 1 "$QUELMO" aggregatetax tdb badsets taxres bad
expect_contains err "Missing key 77 in tax result"
printf '%s\n' "10	1	50" | result_db shortaln 5
expect_status 1 "$QUELMO" aggregatetaxweights tdb sets taxres shortaln bad2 --vote-mode 1
expect_contains err "No alignment evalue for taxon 21 found"
finish
