#!/bin/bash
# extractalignedregion: query or target stretches of every alignment line
# under the query key, type and companions from the database that is cut,
# the same reader for query and target, lines outside a sequence skipped,
# reverse-strand coordinates cut as the forward stretch.
. "$QUELMO_E2E_LIB"
DBTOOL="$(dirname "$QUELMO_E2E_LIB")/pipeline/dbtool.py"
dump() { python3 "$DBTOOL" dump "$1" | paste - -; }

printf '>q0\nACDEFGHIKLMNPQRSTVWY\n>q1\nMMMMKKKK\n' > q.fa
printf '>t0\nACGTACGTAC\n>t1\nGGGGCCCCAA\n' > t.fa
expect_status 0 "$QUELMO" createdb q.fa q -v 1
expect_status 0 "$QUELMO" createdb t.fa t -v 1 --dbtype 2
# Query 0: three hits; query 1: one hit; query 2 (absent) has no lines.
{
    printf '0\t10\t1.000\t1E-5\t10\t19\t20\t0\t3\t10\n'
    printf '1\t10\t1.000\t1E-5\t0\t1\t20\t4\t9\t10\n'
    printf '0\t10\t1.000\t1E-5\t2\t2\t20\t8\t5\t10\n\0'
    printf '1\t10\t1.000\t1E-5\t4\t7\t8\t0\t1\t10\n\0'
} > r
python3 -c "
e = open('r', 'rb').read().split(b'\\0')[:2]
open('r.index', 'w').write('0\\t0\\t%d\\n1\\t%d\\t%d\\n' % (len(e[0]) + 1, len(e[0]) + 1, len(e[1]) + 1))
"
printf '\005\0\0\0' > r.dbtype
expect_status 0 "$QUELMO" extractalignedregion q t r tq --extract-mode 1 --threads 2
printf '== 0\tMNPQRSTVWY\n== 0\tAC\n== 0\tD\n== 1\tKKKK\n' > want_q
dump tq | sort > got_q
sort want_q > want_qs
expect_same got_q want_qs
[ "$(python3 "$DBTOOL" type tq)" = 0 ] || fail "query regions do not take the query's type"
[ "$(readlink tq_h)" = "$T/q_h" ] || fail "query regions do not link the query's headers"
expect_status 0 "$QUELMO" extractalignedregion q t r tt
printf '== 0\tACGT\n== 0\tCCCCAA\n== 0\tCGTA\n== 1\tGG\n' > want_t
dump tt | sort > got_t
sort want_t > want_ts
expect_same got_t want_ts
[ "$(python3 "$DBTOOL" type tt)" = 1 ] || fail "target regions do not take the target's type"
[ "$(readlink tt_h)" = "$T/t_h" ] || fail "target regions do not link the target's headers"

# Query as target too; a line beyond the sequence is skipped with a warning.
printf '1\t10\t1.000\t1E-5\t0\t3\t20\t2\t40\t8\n\0' > s
printf '0\t0\t%d\n' "$(($(wc -c < s)))" > s.index
printf '\005\0\0\0' > s.dbtype
expect_status 0 "$QUELMO" extractalignedregion q q s ss -v 2
[ -s ss.index ] && fail "a region outside its sequence was written"
expect_contains out "lies outside a sequence of length 8"
expect_status 0 "$QUELMO" extractalignedregion q q s sq --extract-mode 1
printf '== 0\tACDE\n' > want_s
dump sq > got_s
expect_same got_s want_s

# Mode 1 with a result key that is not a query.
printf '7\t0\t%d\n' "$(($(wc -c < s)))" > s.index
expect_status 1 "$QUELMO" extractalignedregion q q s bad --extract-mode 1
expect_contains err "Missing extraction type!"
finish
