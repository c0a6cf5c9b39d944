# A nucleotide search cuts sequences longer than --max-seq-len into
# overlapping pieces; its result must not depend on the cuts. Planted answers
# that cross the ends of 10 kb pieces (reads with a gap across every boundary
# on both strands, a 40 kb genome against a 3% mutated copy and its reverse
# complement) are found whole and once by every nucleotide workflow
# (easy-taxonomy: in its top-hit alignments), and a search or linsearch at
# --max-seq-len 10000 writes what one at 65535 (no cuts) writes,
# e-values included, also where both cut the target; pieces that touch
# without overlap (--sequence-overlap 0) give the same. Thresholds count on
# the whole sequences, not on the pieces, for every line; a divergent contig
# longer than several pieces has no alignment that ends at a piece end and
# no stretch written twice on one diagonal; regions across a piece start
# found from one piece alone start and end where they do whole. A
# database of pieces (splitsequence's output) is refused with the reason.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"

python3 "$HERE/pieces.py" make || fail "pieces.py make"
expect_status 0 "$QUELMO" createdb reads.fa reads -v 1
expect_status 0 "$QUELMO" createdb exact.fa exact -v 1
expect_status 0 "$QUELMO" createdb ref.fa ref -v 1
expect_status 0 "$QUELMO" createdb mut.fa mut -v 1
for f in nodes names merged; do cp "$QUELMO_FIXTURES/taxonomy/$f.dmp" "ref_$f.dmp"; done
printf '0\t21\n' > ref_mapping

# check NAME KIND TABLE [ARGS]: the planted answers of KIND (reads or genomes)
# in the BLAST-tab TABLE.
check() {
    python3 "$HERE/pieces.py" "$2" "$3" ${4:+"$4"} ${5:+"$5"} > "$1.faults" \
        || { fail "$1: planted answers missing or cut"; head -5 "$1.faults" >&2; }
}

# name|command (O the output, TMP a fresh run directory)|table|check
while IFS='|' read -r name cmd table kind args; do
    [ -n "$name" ] || continue
    run=$(echo "$cmd" | sed "s#\bO\b#$name.out#; s#\bTMP\b#tmp_$name#")
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" $run --threads 2 -v 1
    if [ "$table" = db ]; then
        expect_status 0 "$QUELMO" convertalis $(echo "$run" | cut -d' ' -f2-3) "$name.out" "$name.m8" -v 1
        table="$name.m8"
    elif [ "$table" = tophit ]; then
        table="${name}.out_tophit_aln"
    else
        table="$name.out"
    fi
    # shellcheck disable=SC2086
    check "$name" "$kind" "$table" $(echo "$args" | tr '|' ' ')
done <<'EOF'
reads10k|easy-search reads.fa ref.fa O TMP --search-type 3 -k 11|m8|reads
reads64k|easy-search reads.fa ref.fa O TMP --search-type 3 -k 11 --max-seq-len 65535|m8|reads
genomes10k|easy-search mut.fa ref.fa O TMP --search-type 3 -k 11|m8|genomes
genomes64k|easy-search mut.fa ref.fa O TMP --search-type 3 -k 11 --max-seq-len 65535|m8|genomes
search_bt|search reads ref O TMP --search-type 3 -k 12 -a|db|reads
search_nobt|search reads ref O TMP --search-type 3 -k 12|db|reads
search_genomes|search mut ref O TMP --search-type 3 -k 12 -a|db|genomes
search_cov|search reads ref O TMP --search-type 3 -k 12 -c 0.9 --cov-mode 2|db|reads
map|map exact ref O TMP --search-type 3 -k 12|db|reads|exact.fa
rbh|easy-rbh mut.fa ref.fa O TMP --search-type 3 -k 12|m8|genomes
taxonomy|easy-taxonomy reads.fa ref O TMP --search-type 3 -k 11|tophit|reads
linsearch_genomes|easy-linsearch mut.fa ref.fa O TMP --search-type 3|m8|genomes
linsearch_reads|easy-linsearch reads.fa ref.fa O TMP --search-type 3|m8|reads
linsearch_cov|easy-linsearch reads.fa ref.fa O TMP --search-type 3 -c 0.9 --cov-mode 2|m8|reads
linsearch_ends10k|easy-linsearch ends.fa ref.fa O TMP --search-type 3|m8|reads|ends.fa
linsearch_ends64k|easy-linsearch ends.fa ref.fa O TMP --search-type 3 --max-seq-len 65535|m8|reads|ends.fa
linsearch_exact64k|easy-linsearch exact.fa ref.fa O TMP --search-type 3 --max-seq-len 65535|m8|reads|exact.fa
linsearch_exact10k|easy-linsearch exact.fa ref.fa O TMP --search-type 3|m8|reads|exact.fa
map_touch|map exact ref O TMP --search-type 3 -k 12 --sequence-overlap 0|db|reads|exact.fa
linsearch_touch|easy-linsearch ends.fa ref.fa O TMP --search-type 3 --sequence-overlap 0 --remove-tmp-files 0|m8|reads|ends.fa
linsearch_wide|easy-linsearch ends.fa ref.fa O TMP --search-type 3 --sequence-overlap 1000 --remove-tmp-files 0|m8|reads|ends.fa
overlap0|easy-search reads.fa ref.fa O TMP --search-type 3 -k 11 --sequence-overlap 0|m8|reads
overlap0_genomes|easy-search mut.fa ref.fa O TMP --search-type 3 -k 11 --sequence-overlap 0|m8|genomes
EOF

# Where the pieces are cut changes nothing: the same lines, e-values included.
expect_same reads10k.out reads64k.out
expect_same genomes10k.out genomes64k.out
# linsearch too: its ungapped step accepts a read only on a piece that holds
# most of it, yet every hit comes out as the search's gapped alignment.
expect_same linsearch_ends10k.out linsearch_ends64k.out
expect_same linsearch_exact10k.out linsearch_exact64k.out

# map and easy-linsearch take --sequence-overlap to their target's cuts
# (pieces that touch, or overlap by 1000), and their alignments stay the same.
piece_starts() {
    tr -d '\0' < "$(find "$1" -name target_seqs_split_h -o -name nucl_split_seq_h | head -1)" | cut -f2 |
        cut -d+ -f1 | tr '\n' ' '
}
for run in "tmp_map_touch|0 10000 20000 30000 " "tmp_linsearch_touch|0 10000 20000 30000 " \
    "tmp_linsearch_wide|0 9000 18000 27000 36000 "; do
    got=$(piece_starts "${run%%|*}")
    [ "$got" = "${run#*|}" ] || fail "${run%%|*}: pieces start at '$got', not '${run#*|}'"
done
expect_same map.m8 map_touch.m8
expect_same linsearch_ends10k.out linsearch_touch.out
expect_same linsearch_ends10k.out linsearch_wide.out
expect_same reads10k.out overlap0.out
expect_same genomes10k.out overlap0_genomes.out
expect_status 0 "$QUELMO" map exact ref map64k.out tmp_map64k --search-type 3 -k 12 --max-seq-len 65535 --threads 2 -v 1
expect_status 0 "$QUELMO" convertalis exact ref map64k.out map64k.m8 -v 1
expect_same map.m8 map64k.m8

# A joined alignment is one alignment: its backtrace spans its length and
# both sequences' spans, and its identity is that of the whole genome (97%).
expect_status 0 "$QUELMO" convertalis mut ref search_genomes.out bt.tsv \
    --format-output query,alnlen,qstart,qend,tstart,tend,cigar,fident -v 1
awk -F'\t' '{
    n = 0; q = 0; t = 0; s = $7
    while (match(s, /^[0-9]+[MID]/)) {
        len = substr(s, 1, RLENGTH - 1) + 0; op = substr(s, RLENGTH, 1); s = substr(s, RLENGTH + 1)
        n += len; if (op != "D") q += len; if (op != "I") t += len
    }
    qs = $3 - $4; if (qs < 0) qs = -qs
    if (s != "" || n != $2 || q != qs + 1 || t != $6 - $5 + 1 || $8 < 0.96 || $8 > 0.98) print "bad: " $0
}' bt.tsv > bt.bad
[ -s bt.tsv ] && [ ! -s bt.bad ] || { fail "joined backtraces do not match their alignments"; head -3 bt.bad >&2; }

# The same answers for any number of threads.
expect_status 0 "$QUELMO" easy-search reads.fa ref.fa threads1.m8 tmp_t1 --search-type 3 -k 11 --threads 1 -v 1
expect_same reads10k.out threads1.m8

# far (80 kb) is cut at both --max-seq-len 10000 and 65535: reads across the
# piece starts of both come out whole and with the same e-values (the whole
# target database's, once per sequence).
python3 "$HERE/pieces.py" far || fail "pieces.py far"
for cut in 10000 65535; do
    expect_status 0 "$QUELMO" easy-search cross.fa far.fa "cross$cut.m8" "tmp_cross$cut" --search-type 3 -k 12 \
        --max-seq-len "$cut" --threads 2 -v 1
    check "cross$cut" reads "cross$cut.m8" cross.fa far
done
expect_same cross10000.m8 cross65535.m8
# Regions across a piece start at several divergences, alone and with an
# exact region of the piece before or after in the query (which takes that
# piece's one alignment): each starts at its first letter and ends at its
# last, found from the other piece alone, as the region alone does.
expect_status 0 "$QUELMO" easy-search across.fa far.fa across.m8 tmp_across --search-type 3 -k 12 --threads 2 -v 1
python3 "$HERE/pieces.py" across across.m8 > across.faults ||
    { fail "regions across a piece start are cut"; head -5 across.faults >&2; }

# The divergent contig: where the drift of its diagonal beyond the aligner's
# band ends an alignment, the next one goes on, and none ends at a piece end;
# the lines cover the contig. Every line passes the thresholds asked for.
contig_length=$(grep -v '>' contig.fa | tr -d '\n' | wc -c)
# name|options|awk condition of a line below them
while IFS='|' read -r name args below; do
    # shellcheck disable=SC2086
    expect_status 0 "$QUELMO" easy-search contig.fa far.fa "$name.m8" "tmp_$name" --search-type 3 -k 12 \
        --format-output query,target,qstart,qend,tstart,tend,alnlen,qcov,tcov,fident $args --threads 2 -v 1
    python3 "$HERE/pieces.py" ends "$name.m8" "$contig_length" 80000 2,3,4,5 > "$name.faults" ||
        { fail "$name: an alignment ends at a piece end"; head -3 "$name.faults" >&2; }
    awk -F'\t' "$below { print }" "$name.m8" > "$name.below"
    [ ! -s "$name.below" ] || { fail "$name: lines below the thresholds"; head -3 "$name.below" >&2; }
done <<'EOF'
contig||0
contig_qcov|-c 0.5 --cov-mode 2|$8 < 0.5
contig_tcov|-c 0.2 --cov-mode 1|$9 < 0.2
contig_length|--min-aln-len 9000|$7 < 9000
contig_id|--min-seq-id 0.865|$10 < 0.865
EOF
covered=$(sort -n -k3,3 contig.m8 | awk -F'\t' '
    NR == 1 { start = $3; end = $4; n = 0; next }
    $3 > end + 1 { n += end - start + 1; start = $3; end = $4; next }
    $4 > end { end = $4 }
    END { print n + end - start + 1 }')
[ "$covered" -ge $((contig_length * 97 / 100)) ] || fail "the contig's lines cover $covered of $contig_length"
# and no stretch of it is written twice on one diagonal: alignments that the
# band ended where another one goes on are aligned as one
python3 "$HERE/pieces.py" twice contig.m8 2,3,4,5 > contig.twice ||
    { fail "the contig has lines over one stretch on one diagonal"; head -3 contig.twice >&2; }
for name in contig_qcov contig_tcov contig_length contig_id; do
    [ -s "$name.m8" ] || fail "$name: no line passes"
done
# its chains are aligned by whichever thread is free: the same lines at one
expect_status 0 "$QUELMO" easy-search contig.fa far.fa contig_t1.m8 tmp_contig_t1 --search-type 3 -k 12 \
    --format-output query,target,qstart,qend,tstart,tend,alnlen,qcov,tcov,fident --threads 1 -v 1
expect_same contig.m8 contig_t1.m8

# A database of pieces is no database of the sequences its headers name: a
# target, or a query the search does not take apart into strands first.
expect_status 0 "$QUELMO" splitsequence ref ref_pieces -v 1
for args in "reads ref_pieces" "ref_pieces reads --strand 1"; do
    # shellcheck disable=SC2086
    expect_status 1 "$QUELMO" search $args res_pieces tmp_pieces --search-type 3 -k 12 -v 1
    expect_contains err "holds pieces of other sequences"
    [ ! -e res_pieces.dbtype ] || fail "search $args wrote a result"
done
for module in "easy-search -k 12" easy-linsearch; do
    # shellcheck disable=SC2086
    expect_status 1 "$QUELMO" $module reads.fa ref_pieces pieces.m8 tmp_pieces --search-type 3 -v 1
    expect_contains err "ref_pieces holds pieces of other sequences"
    [ ! -e pieces.m8 ] && [ -z "$(ls -A tmp_pieces 2>/dev/null)" ] ||
        fail "$module of a database of pieces left an output or a run"
done
finish
