# Hand-made input databases for the concatdbs cases (sourced, not a test).
# A: keys 5 and 9, written out of key order; B: keys 1, 2, 3. Both carry a
# .lookup and a .source; A's largest file number is 1 in both companions.
make_inputs() {
  printf 'AAA\n\0CC\n\0' > A
  printf '9\t5\t4\n5\t0\t5\n' > A.index
  printf '\0\0\0\0' > A.dbtype
  printf '5\taccA5\t0\n9\taccA9\t1\n' > A.lookup
  printf '0\ta.fasta\n1\ta2.fasta\n' > A.source
  printf 'X\n\0YY\n\0ZZZ\n\0' > B
  printf '1\t0\t3\n2\t3\t4\n3\t7\t5\n' > B.index
  printf '\0\0\0\0' > B.dbtype
  printf '1\taccB1\t0\n2\taccB2\t0\n3\taccB3\t0\n' > B.lookup
  printf '0\tb.fasta\n' > B.source
}
