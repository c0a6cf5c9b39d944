# tsv2exprofiledb: four databases from four tables (compressed by default),
# a rerun skips every finished step and rebuilds the databases of tables
# changed since, --gpu pads the profiles and re-keys the alignments, a missing
# table stops before anything is written.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$QUELMO_E2E_LIB"
# decompress writes one data file.
export QUELMO_FORCE_MERGE=1

write_tables() {
    printf '10\tMKVLAAGIVGLLLA\n20\tACDE\n' > in.tsv
    printf '1\tmember one\n2\tmember two\n3\tmember three\n10\tprofile ten\n20\tprofile twenty\n' > in_h.tsv
    printf '1\tMKVLAAGIVGLLLA\n2\tMKVLSAGIVG\n3\tACDE\n10\tMKVLAAGIVGLLLA\n20\tACDE\n' > in_seq.tsv
    printf '10\t2\t50\t0.9\t1e-5\t0\t9\t14\t0\t9\t10\n10\t10\t90\t1.0\t1e-9\t0\t13\t14\t0\t13\t14\n20\t3\t20\t1.0\t1e-3\t0\t3\t4\t0\t3\t4\n' > in_aln.tsv
}
write_tables

type_of() { od -An -tu4 "$1.dbtype" | tr -d ' '; }
expect_status 0 "$QUELMO" tsv2exprofiledb in ex --threads 2
for db in ex ex_seq ex_seq_h ex_h ex_aln; do [ -e "$db.dbtype" ] || fail "$db missing"; done
# Bit 31 marks compressed entries.
[ "$(type_of ex)" = $((0x80000000)) ] || fail "ex type $(type_of ex)"
[ "$(type_of ex_seq)" = $((0x80000000)) ] || fail "ex_seq type"
[ "$(type_of ex_aln)" = $((0x80000005)) ] || fail "ex_aln type"
[ "$(type_of ex_seq_h)" = 12 ] || fail "ex_seq_h type"
[ "$(type_of ex_h)" = 12 ] || fail "ex_h type"
[ -e ex.sh ] && fail "script left behind"
expect_status 0 "$QUELMO" decompress ex plain
[ "$(tr -d '\000' < plain)" = "$(printf 'MKVLAAGIVGLLLA\nACDE\n')" ] || fail "profile sequences"
expect_status 0 "$QUELMO" decompress ex_aln alnplain
[ "$(cut -f1 alnplain.index | tr '\n' ' ')" = "10 20 " ] || fail "alignment keys"

# A rerun writes nothing again; a removed database alone is rebuilt.
before=$(ls -i ex ex_seq ex_seq_h | awk '{ print $1 }')
"$QUELMO" rmdb ex_aln -v 0
expect_status 0 "$QUELMO" tsv2exprofiledb in ex
[ "$(ls -i ex ex_seq ex_seq_h | awk '{ print $1 }')" = "$before" ] || fail "finished steps rerun"
[ -e ex_aln.dbtype ] || fail "removed step not rebuilt"
[ -e ex.sh ] && fail "script left behind after rerun"

# Other tables under the same name: a rerun writes the databases of the
# changed tables anew and leaves the others.
printf '10\tMKVLAAGIVGLLLAW\n20\tACDEF\n30\tGGHH\n' > in.tsv
printf '1\tmember one\n2\tmember two\n3\tmember three\n10\tprofile ten\n20\tprofile twenty\n30\tprofile thirty\n' > in_h.tsv
printf '10\t10\t90\t1.0\t1e-9\t0\t14\t15\t0\t14\t15\n30\t1\t20\t1.0\t1e-3\t0\t3\t4\t0\t3\t4\n' > in_aln.tsv
seq_before=$(ls -i ex_seq | awk '{ print $1 }')
expect_status 0 "$QUELMO" tsv2exprofiledb in ex
expect_status 0 "$QUELMO" decompress ex plain2
[ "$(tr -d '\000' < plain2)" = "$(printf 'MKVLAAGIVGLLLAW\nACDEF\nGGHH\n')" ] || fail "changed profile table not rebuilt"
expect_status 0 "$QUELMO" decompress ex_aln alnplain2
[ "$(cut -f1 alnplain2.index | tr '\n' ' ')" = "10 30 " ] || fail "changed alignment table not rebuilt"
[ "$(ls -i ex_seq | awk '{ print $1 }')" = "$seq_before" ] || fail "unchanged member table rebuilt"
[ -e ex.sh ] && fail "script left behind after the rebuild"
write_tables

# --gpu: no compression, padded profiles (keys by length), alignments re-keyed
# through the lookup with each profile's self line first.
expect_status 0 "$QUELMO" tsv2exprofiledb in gpu --gpu 1 --compressed 1
expect_contains out "Disabling compression for GPU-databases"
[ "$(type_of gpu)" = $((0x80000)) ] || fail "gpu type $(type_of gpu)"
[ "$(type_of gpu_aln)" = 5 ] || fail "gpu_aln type"
[ -e gpu.GPU_READY ] || fail "marker missing"
printf '0\tprofile\t20\n1\tprofile\t10\n' > want.lookup
expect_same gpu.lookup want.lookup
python3 - <<'PY' || fail "re-keyed alignments"
data = open('gpu_aln', 'rb').read()
rows = [l.split('\t') for l in open('gpu_aln.index').read().split('\n')[:-1]]
entries = {int(k): data[int(o):int(o) + int(n) - 1].decode() for k, o, n in rows}
assert sorted(entries) == [0, 1], entries
assert entries[0] == '3 20 1.0 1e-3 0 3 4 0 3 4\n', entries[0]
assert entries[1].split('\n')[:2] == ['10 90 1.0 1e-9 0 13 14 0 13 14', '2 50 0.9 1e-5 0 9 14 0 9 10'], entries[1]
PY
[ -e gpu_mapped_aln.tsv ] && fail "temporary table left behind"
# Changed profile and header tables pad and re-key anew.
printf '10\tMKVLAAGIVGLLLAW\n20\tACDEF\n30\tG\n' > in.tsv
printf '1\tmember one\n2\tmember two\n3\tmember three\n10\tprofile ten\n20\tprofile twenty\n30\tprofile thirty\n' > in_h.tsv
expect_status 0 "$QUELMO" tsv2exprofiledb in gpu --gpu 1
printf '0\tprofile\t30\n1\tprofile\t20\n2\tprofile\t10\n' > want2.lookup
expect_same gpu.lookup want2.lookup
[ "$(cut -f1 gpu_aln.index | tr '\n' ' ')" = "1 2 " ] || fail "gpu alignments not re-keyed after the rebuild: $(cut -f1 gpu_aln.index | tr '\n' ' ')"

# A missing table stops the script before any database exists.
rm in_aln.tsv
expect_status 1 "$QUELMO" tsv2exprofiledb in none
expect_contains out "in_aln.tsv not found!"
ls none* 2>/dev/null | grep -v '^none.sh$' | grep -q . && fail "databases written despite the missing table"
finish
