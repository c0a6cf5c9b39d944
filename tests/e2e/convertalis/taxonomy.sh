# convertalis taxonomy columns: taxid from the target's mapping, taxname and
# taxlineage from its taxonomy tree, "unclassified" for unmapped targets.
. "$QUELMO_E2E_LIB"
printf '>q\nMKVLAWTTPLGG\n' > q.fa
printf '>ecoli\nMKVLAWTTPLGG\n>none\nMKVLAWTTPLGA\n' > t.fa
expect_status 0 "$QUELMO" createdb q.fa q
expect_status 0 "$QUELMO" createdb t.fa t
printf '0\t562\n' > t_mapping
printf '1\t|\t1\t|\tno rank\t|\n2\t|\t1\t|\tsuperkingdom\t|\n562\t|\t2\t|\tspecies\t|\n' > t_nodes.dmp
printf '1\t|\troot\t|\t\t|\tscientific name\t|\n2\t|\tBacteria\t|\t\t|\tscientific name\t|\n562\t|\tEscherichia coli\t|\t\t|\tscientific name\t|\n' > t_names.dmp
: > t_merged.dmp
printf '0\t0\t50\t1.000\t1.000E-10\t0\t11\t12\t0\t11\t12\t12M\n0\t1\t40\t0.900\t1.000E-08\t0\t11\t12\t0\t11\t12\t12M\n' > aln.tsv
expect_status 0 "$QUELMO" tsv2db aln.tsv aln --output-dbtype 5
expect_status 0 "$QUELMO" convertalis q t aln tax.tsv --format-output target,taxid,taxname,taxlineage --threads 1
head -n 1 tax.tsv | grep -q "^ecoli	562	Escherichia coli	.*Bacteria.*Escherichia coli$" || fail "mapped target: $(head -n 1 tax.tsv)"
[ "$(tail -n 1 tax.tsv)" = "$(printf 'none\t0\tunclassified\tunclassified')" ] || fail "unmapped target: $(tail -n 1 tax.tsv)"
expect_status 0 "$QUELMO" convertalis q t aln id.tsv --format-output target,taxid
[ "$(sort id.tsv | tr '\n' ' ')" = "$(printf 'ecoli\t562 none\t0 ')" ] || fail "taxid alone: $(cat id.tsv)"
finish
