# Masked and lower-case residues of a padded target: lower-case input is
# residues unless --mask-lower-case 1 says otherwise, a marked position scores
# as X, and the CPU filters and the GPU scan (emulated) agree on every padded
# database. Table: {lower-case input (as SCOPe ships it), upper case} x
# {--mask 0, 1} x {--mask-lower-case 0, 1}; each padded database is checked
# against the plain database an independent reader makes of it (marked
# positions as X), with ungappedprefilter and gappedprefilter.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
. "$HERE/../prefilter/fixtures.bash"
: "${QUELMO_GPUEMU:?QUELMO_GPUEMU must point at quelmo-gpuemu}"
unset QUELMO_FORCE_GPU QUELMO_FORCE_GPUSERVER CUDA_VISIBLE_DEVICES QUELMO_GPUEMU_DEVICE_MEMORY QUELMO_GPUEMU_SCHEDULE
SCOPE=${SCOPE_DIR:-/work/shared/data/bench/scope40}/astral-40-2.07.fa
[ -r "$SCOPE" ] || { fail "SCOPe benchmark set $SCOPE missing"; finish; }

# 30 to 70 residues (the emulated kernels are slow), queries and targets other
# domains, so that no score reaches the CPU filter's 8-bit ceiling; the targets
# also hold the domains with X and two low-complexity ones for the masker.
awk '/^>/ { if (h != "") print h "\t" s; h = $0; s = ""; next } { s = s $0 } END { print h "\t" s }' "$SCOPE" |
    awk -F'\t' 'length($2) >= 30 && length($2) <= 70' > short.tsv
awk -F'\t' 'NR % 12 == 1 { print $1 "\n" toupper($2) }' short.tsv > q.fa
{
    awk -F'\t' 'NR % 24 == 4 || (NR % 12 != 1 && $2 ~ /x/) { print $1 "\n" $2 }' short.tsv
    printf '>lc1\nmkvlaagqqqqqqqqqqqqqqqqqqqqhkltewprs\n>lc2\nmstapsapsapsapsapsapsapsapsgkdlrive\n'
} > lower.fa
awk '/^>/ { print; next } { print toupper($0) }' lower.fa > upper.fa
grep -v '^>' lower.fa | grep -q '[A-Z]' && fail "fixture: lower-case targets hold upper case"
make_db q.fa q
for case in lower upper; do make_db $case.fa $case; done

same_db() { # expected actual what
    for f in "" .index; do
        cmp -s "$1$f" "$2$f" || { fail "$3: $2$f differs from $1$f"; return; }
    done
}
hit_count() { tr -d '\0' < "$1" | grep -c .; }

# plain_of PAD FASTA: the padded database's entries in key order as letters,
# marked positions (code + 32) as X; createdb --shuffle 0 keys them the same.
plain_of() {
    python3 - "$1" "$2" <<'PY'
import sys
pad, out = sys.argv[1], sys.argv[2]
alphabet = 'ACDEFGHIKLMNPQRSTVWYX'
data = open(pad, 'rb').read()
with open(out, 'w') as f:
    for n, line in enumerate(open(pad + '.index')):
        key, off, length = map(int, line.split())
        assert key == n
        codes = data[off:off + length - 2]
        f.write('>s%d\n%s\n' % (key, ''.join('X' if c >= 32 else alphabet[min(c, 20)] for c in codes)))
PY
}

while read -r case mask lower; do
    pad=${case}_m${mask}_l${lower}
    expect_status 0 "$QUELMO" makepaddedseqdb $case $pad --mask $mask --mask-lower-case $lower --threads 2
    plain_of $pad $pad.fa
    expect_status 0 "$QUELMO" createdb $pad.fa ${pad}_x --shuffle 0
    for module in ungappedprefilter gappedprefilter; do
        expect_status 0 "$QUELMO" $module q $pad ${module}_$pad --threads 2
        expect_status 0 "$QUELMO" $module q ${pad}_x ${module}_${pad}_x --threads 2
        same_db ${module}_${pad}_x ${module}_$pad "$module on $pad scores its marked residues as X"
    done
    expect_status 0 env QUELMO_GPUEMU_DEVICES=2 "$QUELMO_GPUEMU" ungappedprefilter q $pad gpu_$pad --gpu 1 --threads 2
    same_db ungappedprefilter_$pad gpu_$pad "GPU on $pad"
done <<'ROWS'
lower 0 0
lower 0 1
lower 1 0
lower 1 1
upper 0 0
upper 0 1
upper 1 0
upper 1 1
ROWS

# Lower case is residues: the same padded bytes as upper case, and hits.
for pad in m0_l0 m1_l0 m0_l1 m1_l1; do
    [ "$pad" = m0_l1 ] || [ "$pad" = m1_l1 ] || expect_same upper_$pad lower_$pad
done
[ "$(hit_count gpu_lower_m0_l0)" -gt 500 ] || fail "the GPU finds too little on lower-case input"
# --mask-lower-case 1 marks every residue of lower-case input: no hit at all.
for pad in lower_m0_l1 lower_m1_l1; do
    for db in ungappedprefilter_$pad gappedprefilter_$pad gpu_$pad; do
        [ "$(hit_count $db)" -eq 0 ] || fail "$db: hits on a fully masked target"
    done
done
# The masker marks X and low-complexity runs, and the marks change the hits.
python3 -c "
import sys
data = open('upper_m1_l0', 'rb').read()
sys.exit(not 20 < sum(1 for c in data if c >= 32) < len(data) // 4)" || fail "fixture: --mask 1 marks too few or too many"
cmp -s ungappedprefilter_upper_m0_l0 ungappedprefilter_upper_m1_l0 && fail "fixture: masking changes no hit"
finish
