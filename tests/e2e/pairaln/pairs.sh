# pairaln: per complex (one input file of the query database), the best hit
# of every chain per species, in the same order of species for all chains;
# species kept by how many chains hit them; dummy lines for missing chains.
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
printf '>A\nMKVLAW\n>B\nMKVLAY\n>D\nMKVLAF\n' > c1.fa
printf '>C\nMKVLAG\n' > c2.fa
expect_status 0 "$QUELMO" createdb c1.fa c2.fa q
printf '>t0\nMKV\n>t1\nMKW\n>t2\nMKY\n>t3\nMKF\n>t4\nMKG\n>t5\nMKH\n' > t.fa
expect_status 0 "$QUELMO" createdb t.fa t
printf '0\t5\n1\t9\n2\t9\n3\t12\n4\t7\n5\t7\n' > t_mapping
# the command takes a taxonomy database; only its mapping is read
: > t_nodes.dmp; : > t_names.dmp; : > t_merged.dmp
hit() { printf '%s\t%s\t50\t0.900\t1.000E-05\t0\t2\t6\t0\t2\t3\t3M\n' "$1" "$2"; }
{ hit 0 0; hit 0 1; hit 0 4; hit 1 2; hit 1 3; hit 1 1; hit 2 5; hit 3 3; hit 3 5; } > aln.tsv
expect_status 0 "$QUELMO" tsv2db aln.tsv aln --output-dbtype 5
targets() { # db: per query key 0..3, the target column of its lines
    for k in 0 1 2 3; do
        awk -v k="$k" '$1 == k { print $2, $3 }' "$1.index" | while read -r off len; do
            tail -c +"$((off + 1))" "$1" | head -c "$len" | tr -d '\000' | cut -f 1 | tr '\n' ' '; done
        echo "|"
    done | tr -d '\n'
}
# options ; targets per chain A B D C
rows=(
  ";4 1 |2 |5 ||"
  "--pairing-dummy-mode 1;4 1 |0 2 |5 0 ||"
  "--pairing-mode 1;|||5 3 |"
)
n=0
for row in "${rows[@]}"; do
    IFS=';' read -r opts expected <<< "$row"
    n=$((n + 1))
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" pairaln q t aln "p$n" $opts --threads 2
    [ "$(targets "p$n")" = "$expected" ] || fail "'$opts': $(targets "p$n"), expected $expected"
done
# the dummy line
awk '$1 == 1 { print $2, $3 }' p2.index | while read -r off len; do tail -c +"$((off + 1))" p2 | head -c "$len"; done \
  | head -n 1 > dummy
[ "$(cat dummy)" = "$(printf '0\t1\t1.000\t0.000E+00\t-1\t0\t0\t-1\t0\t0\t1M')" ] || fail "dummy line: $(cat dummy)"
finish
