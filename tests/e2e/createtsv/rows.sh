#!/bin/bash
# createtsv: one row per result line, query and target keys replaced by the
# accessions (or quoted full headers) of their header databases.
. "$QUELMO_E2E_LIB"
. "$(dirname "$QUELMO_E2E_LIB")/dbutil.inc"
TAB=$(printf '\t')

mkseqdb S 1 MKV 'sp|P1|A one' 2 MLL 'sp|P2|B two' 3 MRR 'seqC three'
# Clusters: 1 = {1, 3}, 2 = {2}, 3 = empty entry (no rows).
mkdb CLU 6 1 '1\n3\n' 2 '2\n' 3 ''
dbtype S_h 12

# Three paths: representative accession, TAB, member key as written.
expect_status 0 "$QUELMO" createtsv S CLU three.tsv --threads 1
printf 'P1\t1\nP1\t3\nP2\t2\n' > want; expect_same three.tsv want
[ -e three.tsv.index ] || [ -e three.tsv.dbtype ] && fail "flat file left an index or type file"

# Four paths, same query and target: rep TAB member accession.
expect_status 0 "$QUELMO" createtsv S S CLU four.tsv --threads 1
printf 'P1\tP1\nP1\tseqC\nP2\tP2\n' > want; expect_same four.tsv want

# Alignment lines: the remaining columns follow; full headers are quoted.
mkdb ALN 5 2 '3\t50\t0.9\t1e-5\t0\t2\t3\t0\t2\t3\n1\t40\t0.8\t1e-4\t0\t2\t3\t0\t2\t3\n'
expect_status 0 "$QUELMO" createtsv S S ALN aln.tsv --full-header --threads 1
printf '"sp|P2|B two"\t"seqC three"\t50\t0.9\t1e-5\t0\t2\t3\t0\t2\t3\n"sp|P2|B two"\t"sp|P1|A one"\t40\t0.8\t1e-4\t0\t2\t3\t0\t2\t3\n' > want
expect_same aln.tsv want

# --first-seq-as-repr: the first line's target identifies every row.
expect_status 0 "$QUELMO" createtsv S S ALN repr.tsv --first-seq-as-repr --threads 1
printf 'seqC\tseqC\t50\t0.9\t1e-5\t0\t2\t3\t0\t2\t3\nseqC\tP1\t40\t0.8\t1e-4\t0\t2\t3\t0\t2\t3\n' > want
expect_same repr.tsv want

# --target-column 0: Q, two TABs, the whole line; column 3 on two-column lines
# warns per line and skips it, later lines are still converted.
mkdb TWO 12 1 'x y\nonly\na b c\n'
expect_status 0 "$QUELMO" createtsv S TWO zero.tsv --target-column 0 --threads 1
printf 'P1\t\tx y\nP1\t\tonly\nP1\t\ta b c\n' > want; expect_same zero.tsv want
expect_status 0 "$QUELMO" createtsv S TWO col3.tsv --target-column 3 --threads 1
[ "$(grep -c 'Not enough columns!' out)" = 2 ] || fail "expected two column warnings"
printf 'P1\tc\ta b c\n' > want; expect_same col3.tsv want

# --db-output: a generic database with the rows as entries.
expect_status 0 "$QUELMO" createtsv S CLU asdb --db-output --threads 2
[ "$(word asdb)" = 12 ] || fail "db output type $(word asdb)"
printf '1\tP1\t1\nP1\t3\n\n2\tP2\t2\n\n3\t\n' > want; dump asdb > got; expect_same got want

# Nucleotide queries take the source headers of _seq_h unless told otherwise.
mkdb N 1 1 'ACGT\n'; mkdb N_h 12 1 'frag1 piece\n'; mkdb N_seq_h 12 1 'contig7 whole\n'
mkdb NR 6 1 '1\n'
expect_status 0 "$QUELMO" createtsv N N NR n.tsv --threads 1
printf 'contig7\tcontig7\n' > want; expect_same n.tsv want
expect_status 0 "$QUELMO" createtsv N N NR n1.tsv --idx-seq-src 1 --threads 1
printf 'frag1\tfrag1\n' > want; expect_same n1.tsv want

# Many threads: the same rows, entries in some order.
expect_status 0 "$QUELMO" createtsv S S CLU par.tsv --threads 4
sort par.tsv > a; sort four.tsv > b; expect_same a b

# A member without a header entry is an error; the output may not be an input.
mkdb BAD 6 1 '1\n9\n'
expect_status 1 "$QUELMO" createtsv S S BAD bad.tsv
expect_status 1 "$QUELMO" createtsv S S CLU CLU
expect_status 1 "$QUELMO" createtsv S CLU
finish
