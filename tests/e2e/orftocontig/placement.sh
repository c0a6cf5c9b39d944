#!/bin/bash
# orftocontig: one alignment line per ORF header, target = contig at the
# header's positions (reverse ORFs keep start > end), errors for headers
# naming no contig and for contigs under two bytes, empty input.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"

# Contig 5 of 60 residues; ORF headers written by hand.
printf '%s\n\0' "$(python3 -c "print('ACGT' * 15)")" > c
printf '5\t0\t62\n' > c.index
printf '\001\0\0\0' > c.dbtype
printf 'x\n\0' > c_h; printf '5\t0\t3\n' > c_h.index; printf '\014\0\0\0' > c_h.dbtype
printf '5\t10+29\n\0005\t39-29\t3\n\0' > o_h
printf '3\t0\t9\n8\t9\t11\n' > o_h.index
printf '\014\0\0\0' > o_h.dbtype
expect_status 0 "$QUELMO" orftocontig c o aln --threads 2
printf '== 3\n5\t1\t1.000\t0.000E+00\t0\t29\t30\t10\t39\t60\t\n== 8\n5\t1\t1.000\t0.000E+00\t0\t29\t30\t39\t10\t60\t\n' > want
python3 "$DBTOOL" dump aln > got
expect_same got want
[ "$(python3 "$DBTOOL" type aln)" = 5 ] || fail "output is not an alignment database"

# Headers of an extractorfs run map back to the contig they came from.
printf '>x\nCCCATGAAACCCGGGTTTTAGCC\n' > x.fa
expect_status 0 "$QUELMO" createdb x.fa x -v 1 --dbtype 2
expect_status 0 "$QUELMO" extractorfs x orfs --min-length 1
expect_status 0 "$QUELMO" orftocontig x orfs placed
python3 - <<'P' || fail "placements do not reproduce the ORFs"
import subprocess, sys
sys.path.insert(0, __import__("os").environ["QUELMO_E2E_LIB"].rsplit("/", 1)[0] + "/pipeline")
import dbtool
contig = dbtool.entries("x")[0].rstrip("\n")
comp = {"A": "T", "C": "G", "G": "C", "T": "A"}
orfs, lines = dbtool.entries("orfs"), dbtool.entries("placed")
assert len(orfs) == len(lines) == 8
for key, line in lines.items():
    f = line.split("\t")
    s, e = int(f[7]), int(f[8])
    region = contig[s:e + 1] if s <= e else "".join(comp[c] for c in reversed(contig[e:s + 1]))
    assert region == orfs[key].rstrip("\n"), (key, region, orfs[key])
    assert int(f[6]) == len(region) and int(f[9]) == len(contig)
P

# A header naming a missing contig, a header that is no ORF header line, and
# a contig of one residue.
printf '7\t10+29\n\0' > m_h; printf '0\t0\t9\n' > m_h.index; printf '\014\0\0\0' > m_h.dbtype
expect_status 1 "$QUELMO" orftocontig c m bad1
expect_contains err "Invalid database read"
printf 'no header\n\0' > n_h; printf '0\t0\t11\n' > n_h.index; printf '\014\0\0\0' > n_h.dbtype
expect_status 1 "$QUELMO" orftocontig c n bad2
printf 'A\n\0' > one; printf '5\t0\t3\n' > one.index; printf '\001\0\0\0' > one.dbtype
expect_status 1 "$QUELMO" orftocontig one o bad3
expect_contains err "Invalid contig record has less than two bytes"

: > e_h; : > e_h.index; printf '\014\0\0\0' > e_h.dbtype
expect_status 0 "$QUELMO" orftocontig c e empty
[ "$(python3 "$DBTOOL" type empty)" = 5 ] || fail "empty output is not an alignment database"
[ -s empty.index ] && fail "entries from an empty header database"
finish
