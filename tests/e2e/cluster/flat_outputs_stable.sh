# The flat files of easy-cluster are byte-identical for every thread count
# and every run: the representatives and the member lists are written in the
# key order of the clusters, not in the order in which threads finished or
# in which the cluster database happens to lie in its data file.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../pipeline/pipeline.inc"
unset QUELMO_FORCE_MERGE

for run in t1:1 t4:4 t4again:4 t3:3; do
    name=${run%%:*}
    expect_status 0 "$QUELMO" easy-cluster "$PROTEINS" "$name" "tmp_$name" --threads "${run##*:}" -k 5 \
        --min-seq-id 0.3
done
[ "$(wc -l < t1_cluster.tsv)" -gt "$(cut -f1 t1_cluster.tsv | sort -u | wc -l)" ] ||
    fail "fixture: no cluster with several members"
for name in t4 t4again t3; do
    for f in cluster.tsv rep_seq.fasta all_seqs.fasta; do
        expect_same "t1_$f" "${name}_$f"
    done
done

# A cluster database whose data lie in reverse key order (as a writer with
# several threads may leave them) gives the same files as one in key order.
expect_status 0 "$QUELMO" createdb "$PROTEINS" db
expect_status 0 "$QUELMO" cluster db clu tmp -k 5 --min-seq-id 0.3 --threads 1
python3 - <<'PY'
data = open('clu', 'rb').read()
lines = [tuple(map(int, l.split())) for l in open('clu.index')]
out, index = bytearray(), []
for k, o, n in reversed(lines):
    index.append((k, len(out), n))
    out += data[o:o + n]
open('rev', 'wb').write(out)
open('rev.index', 'w').write(''.join('%d\t%d\t%d\n' % t for t in sorted(index)))
open('rev.dbtype', 'wb').write(open('clu.dbtype', 'rb').read())
PY
for c in clu rev; do
    for threads in 1 4; do
        expect_status 0 "$QUELMO" result2repseq db $c ${c}_rep$threads --threads $threads
        expect_status 0 "$QUELMO" result2flat db db ${c}_rep$threads ${c}_rep$threads.fasta --use-fasta-header
        expect_status 0 "$QUELMO" createseqfiledb db $c ${c}_seqs$threads --threads $threads
        expect_status 0 "$QUELMO" result2flat db db ${c}_seqs$threads ${c}_seqs$threads.fasta
        expect_same clu_rep1.fasta ${c}_rep$threads.fasta
        expect_same clu_seqs1.fasta ${c}_seqs$threads.fasta
    done
done
finish
