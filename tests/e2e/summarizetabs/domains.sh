# summarizetabs: non-overlapping domain hits per query in e-value order, the
# strict e-value and coverage thresholds, and entries without lengths.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
printf '7\t200\nT1\t60\nT2\t100\nT3\t50\n' > lengths.tsv
tab() { # key target qstart qend tstart tend evalue (1-based, BLAST-tab columns)
    printf '%s\tq%s\t%s\t90.0\t50\t0\t0\t%s\t%s\t%s\t%s\t%s\t100\n' "$1" "$1" "$2" "$3" "$4" "$5" "$6" "$7"
}
{
  tab 7 T3 150 180 1 40 0.001     # e-value equal to -e: dropped
  tab 7 T1 1 50 1 50 1e-30
  tab 7 T3 49 100 1 50 1e-10      # overlaps the first two
  tab 7 T2 50 100 1 60 1e-20      # shares one residue with the first
  tab 7 T2 120 140 1 50 1e-4      # target coverage 0.5
  tab 8 T1 1 50 1 50 1e-30        # query 8 has no length
} > hits.tsv
expect_status 0 "$QUELMO" tsv2db hits.tsv hits
expect_status 0 "$QUELMO" summarizetabs hits lengths.tsv dom --threads 2
dump_db dom > got
printf '7\tT1\t0\t49\t200\t0\t49\t60\t1e-30\n7\tT2\t49\t99\t200\t0\t59\t100\t1e-20\n7\tT2\t119\t139\t200\t0\t49\t100\t0.0001\n' > want
expect_same got want
expect_contains out "Missing query length! Skipping line."
[ "$(cut -f1 dom.index | tr '\n' ' ')" = "7 " ] || fail "entry without lengths is absent"
od -An -tu4 dom.dbtype | grep -qw 5 || fail "output type"
expect_status 0 "$QUELMO" summarizetabs hits lengths.tsv dom5 -c 0.5
[ "$(dump_db dom5 | wc -l)" -eq 2 ] || fail "coverage equal to -c is dropped"
expect_status 1 "$QUELMO" summarizetabs hits nolengths.tsv domx
expect_contains err "File nolengths.tsv not found!"
finish
