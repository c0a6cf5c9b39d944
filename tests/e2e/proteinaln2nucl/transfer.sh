# proteinaln2nucl turns protein alignments into rescored nucleotide ones:
# positions times three, runs in nucleotides, a leading "*" without codon,
# identity from the nucleotide pairs, and the refusals.
. "$QUELMO_E2E_LIB"
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../align/dbdump.inc"
export QUELMO_FORCE_MERGE=1
# nucleotides of two coding sequences and their translations (keys 0 and 1)
n0=ATGAAAGTTCTGGCATGGACCACGCCGCTGGGTGGT
n1=ATGAAAGTTCTGGCATGGACCACGCCGCTGGGTGGT
printf '>n0\n%s\n>n1\n%s\n' "$n0" "$n1" > nucl.fa
printf '>a0\nMKVLAWTTPLGG\n>a1\nMKVLAWTTPLGG\n' > aa.fa
printf '>s0\n*KVLAWTTPLGG\n>s1\nMKVLAWTTPLGG\n' > star.fa
expect_status 0 "$QUELMO" createdb nucl.fa n
expect_status 0 "$QUELMO" createdb aa.fa a
expect_status 0 "$QUELMO" createdb star.fa s
printf '0\t1\t30\t0.500\t1.000E-05\t2\t10\t12\t2\t10\t12\t9M\n' > aln.tsv
expect_status 0 "$QUELMO" tsv2db aln.tsv aln --output-dbtype 5
expect_status 0 "$QUELMO" proteinaln2nucl n n a a aln res
dump_db res > got
awk -F'\t' 'NF != 11 || $5 != 6 || $6 != 32 || $7 != 36 || $8 != 6 || $9 != 32 || $10 != 36 || $11 != "27M" || $3 != "1.000" { exit 1 }' got \
  || fail "nucleotide positions: $(cat got)"
# gaps: 2M1I3M -> 6M3I9M; the run count of every line is in nucleotides
printf '0\t1\t30\t0.500\t1.000E-05\t2\t7\t12\t2\t6\t12\t2M1I3M\n1\t0\t30\t0.500\t1.000E-05\t1\t4\t12\t1\t6\t12\t2M2D2M\n' > gap.tsv
expect_status 0 "$QUELMO" tsv2db gap.tsv gap --output-dbtype 5
expect_status 0 "$QUELMO" proteinaln2nucl n n a a gap gout
[ "$(dump_db gout | cut -f 11 | tr '\n' ' ')" = "6M3I9M 6M6D6M " ] || fail "converted backtraces"
# a query protein starting with "*": positions shift by one codon
expect_status 0 "$QUELMO" createdb nucl.fa n2
expect_status 0 "$QUELMO" proteinaln2nucl n n2 s a aln sout
[ "$(dump_db sout | cut -f 5,6)" = "$(printf '3\t29')" ] || fail "star shift: $(dump_db sout)"
printf '0\t1\t30\t0.500\t1.000E-05\t0\t8\t12\t0\t8\t12\t9M\n' > zero.tsv
expect_status 0 "$QUELMO" tsv2db zero.tsv zero --output-dbtype 5
expect_status 1 "$QUELMO" proteinaln2nucl n n2 s a zero zout
expect_contains err "Alignment contains unalignable character"
# refusals
expect_status 1 "$QUELMO" proteinaln2nucl n n a s aln rout
expect_contains err "Either query database == target database for nucleotide and amino acid or != for both"
expect_status 1 "$QUELMO" proteinaln2nucl a a n n aln rout
expect_contains err "Wrong query and target database input"
printf '0\t1\t30\t0.500\t1.000E-05\t2\t10\t12\t2\t10\t12\n' > nobt.tsv
expect_status 0 "$QUELMO" tsv2db nobt.tsv nobt --output-dbtype 5
expect_status 1 "$QUELMO" proteinaln2nucl n n a a nobt rout
expect_contains err "This module only supports database input with backtrace string"
# a hit reaching past the nucleotide sequence is refused, not read past its end
printf '0\t1\t30\t0.500\t1.000E-05\t2\t14\t12\t2\t14\t12\t13M\n' > long.tsv
expect_status 0 "$QUELMO" tsv2db long.tsv long --output-dbtype 5
expect_status 1 "$QUELMO" proteinaln2nucl n n a a long rout
expect_contains err "reaches past the end of a nucleotide sequence"
finish
