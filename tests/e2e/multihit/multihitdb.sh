# multihitdb: three genome files give the sets 0, 1 and 2; every ORF maps to
# the set of the file its contig came from and each set's size is its number
# of ORFs; -v 1 prints nothing; a run killed after the translation resumes
# with the steps left and ends with the same databases; protein input is
# refused after the database was created and leaves none, and a database
# under the output name is refused.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"
. "$HERE/../workflow/stepwrapper.inc"
. "$HERE/multihit.inc"
make_genomes

expect_status 0 "$QUELMO" multihitdb t0.fa t1.fa t2.fa tdb tmp --threads 2
check_db tdb 0
# -v 1 prints errors only: no step shows its progress.
expect_status 0 "$QUELMO" multihitdb t0.fa t1.fa t2.fa quiet tmpquiet --threads 2 -v 1
[ ! -s out ] && [ ! -s err ] || fail "multihitdb -v 1 printed more than errors: $(head -c 300 out err)"
check_db tdb_nucl 1
[ "$(awk '{ print $2 "\t" $3 }' tdb_nucl.lookup)" = "$(printf 'ta\t0\ntb\t1\ntc\t1\ntd\t2')" ] ||
    fail "contig lookup: $(tr '\n\t' '; ' < tdb_nucl.lookup)"
[ "$(od -An -tu4 tdb_member_to_set.dbtype | tr -d ' ')" = 5 ] || fail "_member_to_set is not of the alignment type"
# The contigs and the set database keep the source of the sets.
printf '0\tt0.fa\n1\tt1.fa\n2\tt2.fa\n' > want_source
expect_same tdb_nucl.source want_source
expect_same tdb.source want_source

# Expected set of each ORF, from its header (first field: the contig key) and
# the file number of that contig.
entries tdb_h | awk 'NR == FNR { set[$1] = $3; next } { print $1 "\t" set[$2] }' tdb_nucl.lookup - > want_m2s
entries tdb_member_to_set > got_m2s
expect_same want_m2s got_m2s
[ "$(wc -l < got_m2s)" -eq "$(grep -c . tdb.index)" ] || fail "not every ORF has a set"
awk '{ n[$2]++ } END { for (s in n) print s "\t" n[s] }' want_m2s | sort -n > want_size
entries tdb_set_size | sort -n > got_size
expect_same want_size got_size
[ "$(cut -f 1 got_size | tr '\n' ' ')" = "0 1 2 " ] || fail "set ids: $(cut -f 1 got_size | tr '\n' ' ')"
awk '{ print $2 "\t" $1 }' want_m2s | sort > want_s2m
entries tdb_set_to_member | sort > got_s2m
expect_same want_s2m got_s2m
printf '0\t0\n1\t1\n2\t1\n3\t2\n' > want_c2s
entries tdb_nucl_contig_to_set > got_c2s
expect_same want_c2s got_c2s
expect_same want_c2s tdb_nucl_contig_to_set.tsv
printf '0\t0\n1\t1\n1\t2\n2\t3\n' > want_s2c
expect_same want_s2c tdb_nucl_set_to_contig.tsv

# Killed when the ORFs are placed on their contigs (the ORFs are already
# translated into the output name): the rerun runs only the steps left.
: > "$STEP_LOG"
KILL_AT=orftocontig expect_status 137 "$QSTEP" multihitdb t0.fa t1.fa t2.fa rdb tmpr --threads 2
wait_unlocked "$(run_dir tmpr)"
[ -f rdb.index ] || fail "the translation did not finish before the kill"
[ ! -e rdb_set_size.index ] || fail "the killed run finished"
: > "$STEP_LOG"
expect_status 0 "$QSTEP" multihitdb t0.fa t1.fa t2.fa rdb tmpr --threads 2
[ "$(tr '\n' ' ' < "$STEP_LOG")" = "multihitdb orftocontig filterdb filterdb swapdb result2stats " ] ||
    fail "the rerun ran '$(tr '\n' ' ' < "$STEP_LOG")'"
for db in "" _nucl _nucl_h _member_to_set _set_size _nucl_contig_to_set _nucl_orf; do
    same_db "tdb$db" "rdb$db"
done
# swapdb leaves the order of the members inside a set open.
entries rdb_set_to_member | sort > got_s2m
expect_same want_s2m got_s2m
# A database under the output name is refused before any step, as every
# workflow refuses an existing output, and stays as it was with nothing made
# beside it: one of the user's (its sets would be taken from its sequences),
# a finished set database of other inputs, and the same command once its run
# is done.
expect_status 0 "$QUELMO" createdb t2.fa user -v 1
expect_status 0 "$QUELMO" cpdb user user_before -v 1
cp user.source user_before.source
# name|inputs|temporary directory|the database it must still be
while IFS='|' read -r name inputs tmp kept; do
    : > "$STEP_LOG"
    # shellcheck disable=SC2086
    expect_status 1 "$QSTEP" multihitdb $inputs "$name" "$tmp" --threads 2
    expect_contains out "$name.dbtype exists already!"
    [ "$(tr '\n' ' ' < "$STEP_LOG")" = "multihitdb " ] || fail "multihitdb over $name ran '$(tr '\n' ' ' < "$STEP_LOG")'"
    same_db "$name" "$kept"
    expect_same "$name.source" "$kept.source"
done <<'CASES'
user|t0.fa t1.fa|tmpu|user_before
rdb|t0.fa|tmpr|tdb
rdb|t0.fa t1.fa t2.fa|tmpr|tdb
CASES
for f in _nucl.dbtype _nucl_h.dbtype _member_to_set.dbtype _set_size.dbtype; do
    [ ! -e "user$f" ] || fail "multihitdb over a database of the user's made user$f"
done

# Protein files: refused once the database is made, and nothing is left
# under the output name, so the name takes a set database afterwards.
expect_status 1 "$QUELMO" multihitdb "$PROTEINS" pdb tmpp
expect_contains out "Error: protein mode not implemented"
left=$(ls -d pdb* 2>/dev/null)
[ -z "$left" ] || fail "the failed protein run left $left"
expect_status 0 "$QUELMO" multihitdb t0.fa t1.fa t2.fa pdb tmpp --threads 2
for db in "" _nucl _member_to_set _set_size; do
    same_db "tdb$db" "pdb$db"
done

# Without the lookup there are no sets.
expect_status 1 "$QUELMO" multihitdb t0.fa t1.fa nolookup tmpn --write-lookup 0
expect_contains out "Error: nolookup.lookup not found"
[ ! -e nolookup_nucl.dbtype ] || fail "the contigs were moved without a lookup"
finish
