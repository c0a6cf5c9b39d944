# createclusearchdb with its output in another folder than the working one:
# the ".0" and companion links lie beside the output and name their targets
# relative to the output's folder, so the databases read the same as those
# of a run inside that folder. A run that fails half way (a suffix database
# missing, after the sequences were split) leaves none of its files.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
DBTOOL="$HERE/../pipeline/dbtool.py"
dump() { python3 "$DBTOOL" dump "$1"; }

mkdir db res elsewhere abs
printf '>a\nAAAA\n>b\nCCCCC\n>c\nDDDDDD\n>d\nEEEEEEE\n>e\nFFF\n' > s.fa
expect_status 0 "$QUELMO" createdb s.fa db/prot
printf '1\t1\n1\t0\n1\t2\n3\t3\n' > c.tsv
expect_status 0 "$QUELMO" tsv2db c.tsv res/clu --output-dbtype 6
# the reference: a run inside db/
(cd db && "$QUELMO" createclusearchdb prot ../res/clu here > ../out.log 2>&1) || fail "the run inside db/ failed"
for db in here_seq here_seq_h; do dump "db/$db" > "want_$db"; done

for output in db/protCS elsewhere/cs "$T/abs/cs"; do
    expect_status 0 "$QUELMO" createclusearchdb db/prot res/clu "$output" --threads 2
    name=$(basename "$output")
    for link in _seq.0 _seq_h.0 _seq.lookup _seq.source; do
        target=$(readlink "$output$link")
        want=$name${link#_seq}
        want=${want%.0}
        [ "$target" = "$want" ] || fail "$output$link points at '$target', not '$want'"
    done
    dump "${output}_seq" > got_seq
    expect_same want_here_seq got_seq
    dump "${output}_seq_h" > got_seq_h
    expect_same want_here_seq_h got_seq_h
    python3 "$DBTOOL" check "${output}_seq" || fail "${output}_seq is not a sound database"
done

# A failed run: the headers were split, then the second suffix is missing.
expect_status 1 "$QUELMO" createclusearchdb db/prot res/clu db/failed --db-suffix-list _h,_nothere
expect_contains err "db/prot_nothere"
left=$(find db -name 'failed*')
[ -z "$left" ] || fail "the failed run left: $(echo "$left" | tr '\n' ' ')"
# an older output of another name beside it is untouched
dump db/protCS_seq > got_seq
expect_same want_here_seq got_seq
finish
