#!/bin/bash
# A workflow rerun to the same outputs with other inputs writes every final
# output anew: each one equals what a fresh run of the new inputs writes,
# none is kept from the earlier run (a kept one is silently wrong while its
# neighbours are new). One row per workflow whose outputs are not refused
# when they exist; each run gets a temporary directory of its own or shares
# one, as a user would.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/workflow.inc"
. "$HERE/../multihit/multihit.inc"
EXAMPLE="$HERE/../../../examples/example.fa"

# same_text A B: the same lines (createtsv writes in the order its threads
# finish).
same_text() {
  sort "$1" > "$1.sorted"; sort "$2" > "$2.sorted"
  cmp -s "$1.sorted" "$2.sorted" || { fail "$1 is not the new run's ($2)"; diff "$1.sorted" "$2.sorted" | head -6 >&2; }
}

# easy-taxonomy, other queries; then the same queries after the target's
# taxonomy mapping changed.
awk '/^>/ { n++ } n <= 8' "$EXAMPLE" > t.fa
awk '/^>/ { n++ } n == 1 || n == 5 || n == 8' "$EXAMPLE" > qa.fa
awk '/^>/ { n++ } n == 2 || n == 3 || n == 6' "$EXAMPLE" > qb.fa
expect_status 0 "$QUELMO" createdb t.fa tdb -v 1
for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "tdb_$f.dmp"; done
printf '0\t21\n1\t21\n2\t22\n3\t23\n4\t32\n5\t32\n6\t40\n' > tdb_mapping
TAX_OUTPUTS="_lca.tsv _report _tophit_report _tophit_aln"
expect_status 0 "$QUELMO" easy-taxonomy qa.fa tdb tax tmp_tax --threads 2
expect_status 0 "$QUELMO" easy-taxonomy qb.fa tdb tax tmp_tax --threads 2
expect_status 0 "$QUELMO" easy-taxonomy qb.fa tdb fresh tmp_fresh --threads 2
for o in $TAX_OUTPUTS; do same_text "tax$o" "fresh$o"; done
printf '0\t32\n1\t32\n2\t32\n3\t32\n4\t21\n5\t21\n6\t21\n' > tdb_mapping
expect_status 0 "$QUELMO" easy-taxonomy qb.fa tdb tax tmp_tax --threads 2
expect_status 0 "$QUELMO" easy-taxonomy qb.fa tdb fresh2 tmp_fresh2 --threads 2
for o in $TAX_OUTPUTS; do same_text "tax$o" "fresh2$o"; done
cmp -s fresh_lca.tsv fresh2_lca.tsv && fail "fixture: the new mapping does not change the taxa"

# multihitsearch, another query set database.
make_genomes
expect_status 0 "$QUELMO" multihitdb q0.fa q1.fa qdb tmp_mh --threads 2
expect_status 0 "$QUELMO" multihitdb q1.fa q1db tmp_mh --threads 2
expect_status 0 "$QUELMO" multihitdb t0.fa t1.fa t2.fa mtdb tmp_mh --threads 2
expect_status 0 "$QUELMO" multihitsearch qdb mtdb mh tmp_mh --threads 2
expect_status 0 "$QUELMO" multihitsearch q1db mtdb mh tmp_mh --threads 2
expect_status 0 "$QUELMO" multihitsearch q1db mtdb mh_fresh tmp_mh_fresh --threads 2
same_db mh mh_fresh

# clusterupdate, another new release to the same renumbered sequences (the
# new clustering itself must not exist yet).
protein() { awk -v k="$1" '/^>/ { n++; next } n == k' "$PROTEINS" | tr -d '\n'; }
printf '>a\n%s\n>b\n%s\n' "$(protein 1)" "$(protein 60)" > old.fa
printf '>a\n%s\n>c\n%s\n' "$(protein 1)" "$(protein 120)" > new1.fa
printf '>a\n%s\n>b\n%s\n>d\n%s\n' "$(protein 1)" "$(protein 60)" "$(protein 90)" > new2.fa
for db in old new1 new2; do expect_status 0 "$QUELMO" createdb "$db.fa" "$db" -v 1; done
expect_status 0 "$QUELMO" cluster old oldclu tmp_cl -k 5
expect_status 0 "$QUELMO" clusterupdate old new1 oldclu mapped clu1 tmp_cu -k 5
expect_status 0 "$QUELMO" clusterupdate old new2 oldclu mapped clu2 tmp_cu -k 5
expect_status 0 "$QUELMO" clusterupdate old new2 oldclu mapped_fresh clu_fresh tmp_cu_fresh -k 5
same_db mapped mapped_fresh
same_db mapped_h mapped_fresh_h
same_db clu2 clu_fresh
finish
