# clusterupdate: a new release without the representative of one cluster and
# with two new sequences, one close to an old cluster and one novel. Every
# sequence of the new release is in the new clustering, the surviving member
# of the deleted representative's cluster included; the close one joins its
# cluster, the novel one forms a new cluster. An unchanged release keeps the
# clustering. Of nucleotides, 100 reads (either strand, from 8 contigs) added
# to a clustering of 100: the search finds a new read's hits on both strands,
# yet the read joins one cluster only, and the old reads keep theirs. Short
# k-mers (-k 5, -k 11) keep the prefilter tables small.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../workflow/workflow.inc"

protein() { awk -v k="$1" '/^>/ { n++; next } n == k' "$PROTEINS" | tr -d '\n'; }
SEQ=$(protein 1)
OTHER=$(protein 60)
# Every tenth residue changed: about 90% identity to OTHER.
CLOSE=$(echo "$OTHER" | awk '{ s = ""; for (i = 1; i <= length($0); i++) s = s (i % 10 ? substr($0, i, 1) : "W"); print s }')
NOVEL=$(protein 120)
printf '>a\n%s\n>b\n%s\n>c\n%s\n' "$SEQ" "$SEQ" "$OTHER" > old.fa
expect_status 0 "$QUELMO" createdb old.fa old -v 1
expect_status 0 "$QUELMO" cluster old oldclu tmpo -k 5
expect_status 0 "$QUELMO" createtsv old old oldclu old.tsv -v 1
rep=$(awk '$2 == "a" { print $1 }' old.tsv)
survivor=$([ "$rep" = a ] && echo b || echo a)

# tsv_of DB CLU OUT: "representative member" lines of a clustering.
tsv_of() { "$QUELMO" createtsv "$1" "$1" "$2" "$3" -v 1 || fail "createtsv of $2 failed"; }
awk -v rep="$rep" '/^>/ { keep = (substr($1, 2) != rep) } keep' old.fa > new.fa
printf '>d\n%s\n>e\n%s\n' "$CLOSE" "$NOVEL" >> new.fa
expect_status 0 "$QUELMO" createdb new.fa new -v 1
expect_status 0 "$QUELMO" clusterupdate old new oldclu newmapped newclu tmpu -k 5
tsv_of newmapped newclu new.tsv
for name in "$survivor" c d e; do
    awk -v n="$name" '$2 == n' new.tsv | grep -q . || fail "$name is missing from the updated clustering"
done
[ "$(wc -l < new.tsv)" -eq 4 ] || fail "the updated clustering has $(wc -l < new.tsv) members, not 4"
[ "$(awk '$2 == "d" { print $1 }' new.tsv)" = c ] || fail "d did not join the cluster of c"
[ "$(awk '$2 == "e" { print $1 }' new.tsv)" = e ] || fail "e did not form a cluster of its own"

# The same release again: the clustering stays.
expect_status 0 "$QUELMO" createdb old.fa same -v 1
expect_status 0 "$QUELMO" clusterupdate old same oldclu samemapped sameclu tmps -k 5
tsv_of samemapped sameclu same.tsv
sort old.tsv > a.tsv; sort same.tsv > b.tsv
expect_same a.tsv b.tsv
[ -f oldclu.dbtype ] || fail "the old clustering was moved away"

records "$DNA" | awk -F'\t' 'split($1, part, "_") == 3' | head -n 8 | cut -f2 > contigs.txt
python3 - <<'PY'
import random
random.seed(5)
contigs = open('contigs.txt').read().split()
flip = lambda s: s[::-1].translate(str.maketrans('ACGTN', 'TGCAN'))
def reads(tag):
    for i in range(100):
        contig = random.choice(contigs)
        start = random.randrange(len(contig) - 150)
        read = contig[start:start + 150]
        yield '@%s%d\n%s\n+\n%s\n' % (tag, i, flip(read) if random.random() < 0.5 else read, 'I' * 150)
old = ''.join(reads('old'))
open('nold.fq', 'w').write(old)
open('nnew.fq', 'w').write(old + ''.join(reads('new')))
PY
expect_status 0 "$QUELMO" createdb nold.fq nold -v 1
expect_status 0 "$QUELMO" createdb nnew.fq nnew -v 1
expect_status 0 "$QUELMO" cluster nold noldclu tmpno -k 11
tsv_of nold noldclu nold.tsv
expect_status 0 "$QUELMO" clusterupdate nold nnew noldclu nnewmapped nnewclu tmpnu -k 11 --search-type 3
tsv_of nnewmapped nnewclu nnew.tsv
awk 'NR % 4 == 1 { print substr($1, 2) }' nnew.fq | sort > want_members
cut -f2 nnew.tsv | sort > got_members
expect_same want_members got_members
twice=$(cut -f2 nnew.tsv | sort | uniq -d | head -3 | tr '\n' ' ')
[ -z "$twice" ] || fail "reads in two clusters: $twice"
sort nold.tsv > old_pairs
awk '$2 ~ /^old/' nnew.tsv | sort > kept_pairs
expect_same old_pairs kept_pairs
awk '$1 ~ /^old/ && $2 ~ /^new/' nnew.tsv | grep -q . || fail "no new read joined an old cluster"
finish
