# The workflows that write databases beside their inputs or into a new one,
# killed at every file operation of their run and rerun, and on a full disk
# (killed_workflows.inc): rbh and taxonomy (a finished output is refused, as
# always), createindex and createlinindex over the older index of other
# settings, and multihitdb.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/pipeline.inc"
. "$HERE/killed_workflows.inc"
. "$HERE/../taxonomy/taxdb.bash"
. "$HERE/../multihit/multihit.inc"

wf_proteins
awk '/^>/ { n++ } n <= 6' seqs.fa > q6.fa
awk '/^>/ { n++ } n <= 12' seqs.fa > t12.fa
for f in q6 t12 all; do expect_status 0 "$QUELMO" createdb "$f.fa" "$f" -v 1; done
example_taxdb
expect_status 0 "$QUELMO" createdb q.fa qdb -v 1
FAST="-k 5 --alph-size 8 --threads 1"

OUTS="" DBS="res" OLDER=""
for NEWER in "$QUELMO rbh $T/q6 $T/t12 res tmp $FAST" \
    "$QUELMO taxonomy $T/qdb $T/tdb res tmp $FAST -s 7.5 --tax-output-mode 2"; do
    [ "${NEWER#*tax-output-mode 2}" = "$NEWER" ] || DBS="res res_aln"
    wf_prepare
    # The inner searches are killed in the rows of the search workflow.
    wf_step_kills . '/temp[AB][BA]/\|/tmp_hsp'
done
# Each of the 248 sequences three times: more than 32 KiB of hits.
for i in 1 2 3; do sed "s/^>/>c${i}_/" all.fa; done > thrice.fa
expect_status 0 "$QUELMO" createdb thrice.fa thrice -v 1
DBS="res"
NEWER="$QUELMO rbh $T/thrice $T/thrice res tmp $FAST"
wf_prepare
wf_full_disk 32

# Beside the database of the older outputs.
older_index() { "$QUELMO" createdb "$T/$IDXFA" db && "$QUELMO" "$1" db tmp -k 5 --alph-size 8 --threads 1; }
older_createindex() { older_index createindex; }
older_createlinindex() { older_index createlinindex; }
for kind in createindex createlinindex; do
    OLDER=older_$kind DBS="db.$([ $kind = createindex ] && echo idx || echo linidx)"
    NEWER="$QUELMO $kind db tmp -k 6 --alph-size 8 --threads 1"
    IDXFA=t12.fa
    wf_prepare
    wf_step_kills
    # The index of all 248 sequences is more than 32 KiB.
    IDXFA=all.fa
    wf_prepare
    wf_full_disk 32
done

# The set database and its companions (other inputs into a finished one
# are refused).
make_genomes
OLDER="" DBS="sdb sdb_nucl sdb_member_to_set sdb_set_to_member sdb_set_size"
NEWER="$QUELMO multihitdb $T/t0.fa $T/t1.fa sdb tmp --threads 1"
wf_prepare
wf_step_kills
finish
