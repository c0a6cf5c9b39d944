#!/bin/bash
# addtaxonomy labels each line with its target's taxon (merged ids under their
# current node), drops and counts lines without one, and with --pick-id-from 1
# labels every line with the query's taxon.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/taxdb.bash"
make_taxdb tdb
printf '%s\n' "0	0	50" "0	1	40" "0	4	30" "0	5	20" "1	3	10" "2	5	1" | result_db aln 5

expect_status 0 "$QUELMO" addtaxonomy tdb aln labelled --tax-lineage 2 --lca-ranks genus
expect_contains out "Taxonomy for 2 entries not found and 1 are deleted"
# Entry 0 holds two lines, entry 2 none (both of its lines lack a taxon).
entries labelled > got
printf '0\t0\t50\t21\tspecies\tS21\tG20\t2;20;21\n1\t40\t22\tspecies\tS22\tG20\t2;20;22\n1\t3\t10\t21\tspecies\tS21\tG20\t2;20;21\n2\t' > want
expect_same got want
[ "$(cat labelled.dbtype | od -An -tu4 | tr -d ' ')" = 5 ] || fail "output type is not the input's"

# --pick-id-from 1: the query's own taxon (keys 0, 1, 2 of the target mapping).
expect_status 0 "$QUELMO" addtaxonomy tdb aln byquery --pick-id-from 1
entries byquery | head -1 | grep -qP '^0\t0\t50\t21\tspecies\tS21$' || fail "query taxon: $(entries byquery | head -2)"
entries byquery | grep -qP '^2\t5\t1\t32\tspecies\tS32$' || fail "query 2 labelled by its own taxon"

# A taxonomy result input keeps its type and labels each line with its own taxon.
printf '%s\n' "7	0	no rank	unclassified" "7	32	species	S32" | result_db taxres 8
expect_status 0 "$QUELMO" addtaxonomy tdb taxres taxout
entries taxout | grep -qP '^7\t32\tspecies\tS32\t32\tspecies\tS32$' || fail "taxonomy input: $(entries taxout)"
expect_contains out "Taxonomy for 1 entries not found and 0 are deleted"
finish
