# -k at the edges of what each k-mer path serves, per command: automatic (0),
# the shortest and longest served size and one past each. Amino-acid k-mers
# whose similar k-mers are listed are cut into 2- and 3-mers (k 1 read past
# its rows and crashed); k-mer indexes are 32-bit, so A^k stays below 2^32
# for A letters (20 amino acids, 12 with --alph-size 13, 4 nucleotides;
# profiles always over the 20 amino acids, a reduced --alph-size crashed them).
# A size past the edge is refused at the start, naming -k and its range, and
# writes nothing (a workflow makes no run directory; where its inputs have no
# type yet, FASTA files, it refuses the sizes no k-mer path serves and its
# prefilter step the rest); a served size either runs or, at the longest sizes whose
# table is gigabytes, gets as far as the memory plan of a 1 MB budget.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/fixtures.bash"
. "$HERE/../pipeline/refused.inc"

awk '/^>/ { n++ } n <= 12' "$PROTEINS" > prot.fa
make_db prot.fa prot
python3 "$HERE/make_profiles.py" "$HERE/../../../data/blosum62.out" prot prof 4
python3 - <<'PY' > nucl.fa
import random
random.seed(11)
for i in range(8):
    print('>n%d\n%s' % (i, ''.join(random.choice('ACGT') for _ in range(200 + 37 * i))))
PY
make_db nucl.fa nucl 1
expect_status 0 "$QUELMO" prefilter prot prot pref

AA='for amino-acid sequences over 20 letters.'
# outcome | output (run) or message (refused) | command line
while IFS='|' read -r outcome what args; do
    outcome=${outcome// /}
    what=${what# }; what=${what% }
    rm -rf res res.* aln aln.* kaln kaln.* tmp prot.idx* nucl.idx* prof.idx*
    case $outcome in
    run)
        expect_status 0 "$QUELMO" $args
        [ -e "$what" ] || fail "'$args' wrote no $what" ;;
    refused)
        refused $args "$what"
        for f in res.dbtype aln.dbtype kaln.dbtype prot.idx.dbtype nucl.idx.dbtype; do
            [ -e "$f" ] && fail "the refused '$args' wrote $f"
        done
        # A workflow refuses before it makes its run directory.
        [ -z "$(ls -A tmp 2> /dev/null)" ] || fail "the refused '$args' made a run directory: $(ls -A tmp)" ;;
    fits)
        expect_status 1 "$QUELMO" $args
        expect_contains "$T/err" "Cannot fit databases into " ;;
    *) fail "bad row: $outcome" ;;
    esac
done <<EOF_ROWS
run     | res.dbtype | prefilter prot prot res -k 0 --k-score seq:100,prof:100
refused | The k-mer size 1 is not valid. Use -k 2 to 7 (or 0, automatic) $AA | prefilter prot prot res -k 1 --k-score seq:0,prof:0
refused | The k-mer size 1 is not valid. | prefilter prot prot res -k 1
run     | res.dbtype | prefilter prot prot res -k 2 --k-score seq:0,prof:0
fits    | | prefilter prot prot res -k 7 --k-score seq:100,prof:100 --split-memory-limit 1M
refused | The k-mer size 8 is not valid. Use -k 2 to 7 (or 0, automatic) $AA | prefilter prot prot res -k 8 --k-score seq:100,prof:100
fits    | | prefilter prot prot res -k 8 --alph-size 13 --k-score seq:100,prof:100 --split-memory-limit 1M
refused | The k-mer size 9 is not valid. Use -k 2 to 8 (or 0, automatic) for amino-acid sequences over 12 letters. | prefilter prot prot res -k 9 --alph-size 13 --k-score seq:100,prof:100
run     | res.dbtype | prefilter prot prot res -k 1 --exact-kmer-matching 1 --k-score seq:100,prof:100
refused | The k-mer size 1 is not valid. Use -k 2 to 7 (or 0, automatic) $AA | prefilter prot prot res -k 1 --target-search-mode 1 --k-score seq:100,prof:100
run     | res.dbtype | prefilter prot prot res -k 2 --target-search-mode 1 --k-score seq:100,prof:100
run     | res.dbtype | prefilter nucl nucl res -k 0
run     | res.dbtype | prefilter nucl nucl res -k 1
fits    | | prefilter nucl nucl res -k 15 --split-memory-limit 1M
refused | The k-mer size 16 is not valid. Use -k 1 to 15 (or 0, automatic) for nucleotides over 4 letters. | prefilter nucl nucl res -k 16
refused | --target-search-mode 1 is not available for nucleotide targets | prefilter nucl nucl res --target-search-mode 1
run     | res.dbtype | prefilter prof prot res -k 0 --k-score seq:100,prof:100
run     | res.dbtype | prefilter prof prot res -k 1 --k-score seq:100,prof:100
fits    | | prefilter prof prot res -k 7 --k-score seq:100,prof:100 --split-memory-limit 1M
refused | The k-mer size 8 is not valid. Use -k 1 to 7 (or 0, automatic) for profile searches over 20 letters. | prefilter prof prot res -k 8 --k-score seq:100,prof:100
run     | res.dbtype | prefilter prot prof res -k 1 --k-score seq:100,prof:100
run     | res.dbtype | prefilter prof prot res -k 5 --alph-size 8
run     | res.dbtype | prefilter prot prof res -k 5 --alph-size 8
refused | The k-mer size 8 is not valid. Use -k 1 to 7 (or 0, automatic) for profile searches over 20 letters. | prefilter prof prot res -k 8 --alph-size 8 --k-score seq:100,prof:100
refused | The k-mer size 1 is not valid. Use -k 2 to 7 (or 0, automatic) $AA | search prot prot aln tmp -k 1 --k-score seq:0,prof:0
run     | aln.dbtype | search prot prot aln tmp -k 2 --k-score seq:100,prof:100
refused | The k-mer size 8 is not valid. Use -k 2 to 7 (or 0, automatic) $AA | search prot prot aln tmp -k 8 --k-score seq:100,prof:100
refused | The k-mer size 8 is not valid. Without --k-score use -k 5 to 7 (or 0, automatic). | search prot prot aln tmp -k 8
refused | The k-mer size 16 is not valid. Use -k 1 to 15 (or 0, automatic) for nucleotides over 4 letters. | search nucl nucl aln tmp -k 16 --search-type 3
refused | The k-mer size 8 is not valid. Use -k 1 to 7 (or 0, automatic) for profile searches over 20 letters. | search prof prot aln tmp -k 8 --k-score seq:100,prof:100
refused | The k-mer size 16 is not valid. Use -k 1 to 15 | easy-search prot.fa prot.fa aln.m8 tmp -k 16
refused | The k-mer size 16 is not valid. Use -k 1 to 15 | easy-cluster prot.fa clu tmp -k 16
refused | The k-mer size 16 is not valid. Use -k 1 to 15 | cluster prot clu tmp -k 16
refused | The k-mer size 8 is not valid. Without --k-score use -k 5 to 7 (or 0, automatic). | rbh prot prot aln tmp -k 8
refused | The k-mer size 16 is not valid. Use -k 1 to 15 | easy-rbh prot.fa prot.fa aln.m8 tmp -k 16
refused | The k-mer size 8 is not valid. Use -k 2 to 7 (or 0, automatic) $AA | map prot prot aln tmp -k 8 --k-score seq:100,prof:100
refused | The k-mer size 16 is not valid. Use -k 1 to 15 (or 0, automatic) for nucleotides over 4 letters. | map nucl nucl aln tmp -k 16 --search-type 3
refused | The k-mer size 1 is not valid. Use -k 2 to 7 (or 0, automatic) $AA | indexdb prot prot -k 1 --k-score seq:100,prof:100
run     | prot.idx.dbtype | indexdb prot prot -k 2 --k-score seq:100,prof:100
fits    | | indexdb prot prot -k 7 --k-score seq:100,prof:100 --split-memory-limit 1M
refused | The k-mer size 8 is not valid. Use -k 2 to 7 (or 0, automatic) $AA | indexdb prot prot -k 8 --k-score seq:100,prof:100
run     | nucl.idx.dbtype | indexdb nucl nucl -k 1 --k-score seq:100,prof:100
refused | The k-mer size 16 is not valid. Use -k 1 to | indexdb nucl nucl -k 16 --k-score seq:100,prof:100
run     | prof.idx.dbtype | indexdb prof prof -k 1 --k-score seq:100,prof:100
run     | prof.idx.dbtype | indexdb prof prof -k 5 --alph-size 8
refused | The k-mer size 8 is not valid. Use -k 1 to 7 (or 0, automatic) for profiles over 20 letters. | indexdb prof prof -k 8 --k-score seq:100,prof:100
refused | The k-mer size 1 is not valid. Use -k 2 to 7 (or 0, automatic) $AA | createindex prot tmp -k 1
run     | prot.idx.dbtype | createindex prot tmp -k 2
fits    | | createindex prot tmp -k 7 --split-memory-limit 1M
refused | The k-mer size 8 is not valid. Use -k 2 to 7 (or 0, automatic) $AA | createindex prot tmp -k 8
run     | nucl.idx.dbtype | createindex nucl tmp -k 1 --search-type 3
fits    | | createindex nucl tmp -k 15 --search-type 3 --split-memory-limit 1M
refused | The k-mer size 16 is not valid. Use -k 1 to 15 (or 0, automatic) for nucleotides over 4 letters. | createindex nucl tmp -k 16 --search-type 3
run     | kaln.dbtype | alignbykmer prot prot pref kaln -k 0
run     | kaln.dbtype | alignbykmer prot prot pref kaln -k 1
refused | The k-mer size 8 is not valid. Use -k 1 to 7 (or 0, automatic) for amino-acid sequences over 21 letters. | alignbykmer prot prot pref kaln -k 8
refused | The k-mer size 14 is not valid. Use -k 1 to 13 (or 0, automatic) for nucleotides over 5 letters. | alignbykmer nucl nucl pref kaln -k 14
EOF_ROWS

# -k 0 of alignbykmer is its default size: the same alignments as -k 4.
rm -rf kaln kaln.*
expect_status 0 "$QUELMO" alignbykmer prot prot pref kaln -k 0
dump_result kaln > automatic.txt
expect_status 0 "$QUELMO" alignbykmer prot prot pref four -k 4
dump_result four > four.txt
expect_same automatic.txt four.txt
[ -s four.txt ] || fail "alignbykmer found no alignment"

# The longest size alignbykmer serves holds 21^7 two-byte cells a thread
# (3.6 GB): under a smaller cap it gets past the size check and stops for
# memory. Sanitizer runtimes can not run under an address-space cap.
if ! sanitized_build; then
    expect_status 3 bash -c 'ulimit -v 2000000 && exec "$0" "$@"' "$QUELMO" alignbykmer prot prot pref kaln -k 7 --threads 1
    expect_contains "$T/err" "could not allocate memory"
fi
finish
