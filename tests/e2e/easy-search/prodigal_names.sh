#!/bin/bash
# Proteins that prodigal predicts on genomes with NCBI-style names carry
# headers like "gi|386593590|ref|NC_017625.1|_7 # 337 # 2799 # 1 # ...": the
# whole first word names each protein, so no two of them print as one name in
# the lookup, easy-search, easy-cluster and easy-rbh tables, and a name read
# from a table selects its entry again (createsubdb --id-mode 1).
. "$QUELMO_E2E_LIB"

# genome PREFIX EVERY: the 45 globins as that genome's proteins; with EVERY
# above 0 every EVERY-th residue becomes W.
genome() {
    awk -v prefix="$1" -v every="$2" '
        function flush() { if (seq == "") return; if (every > 0) { s = ""; for (i = 1; i <= length(seq); i++) s = s (i % every ? substr(seq, i, 1) : "W"); seq = s }
                           print seq; seq = "" }
        /^>/ { flush(); n++; printf(">%s_%d # %d # %d # 1 # ID=1_%d;partial=00;start_type=ATG\n", prefix, n, 100 * n, 100 * n + 450, n); next }
        { seq = seq $0 }
        END { flush() }' "$QUELMO_FIXTURES/import/globins45.fa"
}
A='gi|386593590|ref|NC_017625.1|'
B='gi|227011820|gb|CP001235.1|'
genome "$A" 0 > a.faa
genome "$B" 10 > b.faa
words() { grep '^>' "$1" | cut -c2- | cut -d' ' -f1; }
words a.faa | sort > a.names
[ "$(sort -u a.names | wc -l)" -eq 45 ] || fail "fixture: not 45 distinct first words"

# distinct FILE COLUMN N: the column holds N distinct names, each one a first
# word of the inputs.
distinct() {
    got=$(cut -f"$2" "$1" | sort -u | wc -l)
    [ "$got" -eq "$3" ] || fail "$1 column $2: $got distinct names, expected $3"
    words a.faa > all.names; words b.faa >> all.names
    stray=$(cut -f"$2" "$1" | sort -u | grep -vxFf all.names | head -3)
    [ -z "$stray" ] || fail "$1 column $2 holds names that are no first word: $stray"
}

# The lookup holds the first words; a name selects its own entry.
expect_status 0 "$QUELMO" createdb a.faa adb
cut -f2 adb.lookup | sort > lookup.names
expect_same lookup.names a.names
printf '%s_7\n' "$A" > pick.txt
expect_status 0 "$QUELMO" createsubdb pick.txt adb pick --id-mode 1
expect_status 0 "$QUELMO" convert2fasta pick pick.fa
[ "$(head -1 pick.fa | cut -d' ' -f1)" = ">${A}_7" ] || fail "createsubdb --id-mode 1 selected $(head -1 pick.fa)"

# easy-search: every query's best target is its own mutated copy.
expect_status 0 "$QUELMO" easy-search a.faa b.faa res.m8 tmp --format-output query,target
distinct res.m8 1 45
awk -F'\t' -v a="$A" -v b="$B" '!seen[$1]++ && substr($1, length(a) + 1) != substr($2, length(b) + 1)' res.m8 > wrong
[ -s wrong ] && fail "best hits that are not the query's copy: $(head -3 wrong)"

# easy-cluster of both genomes: 90 members, each under its own name.
cat a.faa b.faa > ab.faa
expect_status 0 "$QUELMO" easy-cluster ab.faa clu tmpc
[ "$(wc -l < clu_cluster.tsv)" -eq 90 ] || fail "clu_cluster.tsv has not 90 lines"
distinct clu_cluster.tsv 2 90
reps=$(grep -c '^>' clu_rep_seq.fasta)
distinct clu_cluster.tsv 1 "$reps"

# easy-rbh pairs every protein of one genome with its copy in the other.
expect_status 0 "$QUELMO" easy-rbh a.faa b.faa rbh.m8 tmpr --format-output query,target
[ "$(wc -l < rbh.m8)" -eq 45 ] || fail "rbh.m8 has not 45 pairs"
distinct rbh.m8 1 45
distinct rbh.m8 2 45
awk -F'\t' -v a="$A" -v b="$B" 'substr($1, length(a) + 1) != substr($2, length(b) + 1)' rbh.m8 > wrong
[ -s wrong ] && fail "reciprocal pairs that are no copies: $(head -3 wrong)"
finish
