#!/bin/bash
# Damaged archives stop tar2db with an error instead of passing for shorter
# complete ones: truncation, bad checksums, gzip members cut short, members
# past 32 bits, a long-name record at the end, unreadable compressed members.
. "$QUELMO_E2E_LIB"

printf 'hello\n' > h.txt
head -c 200000 /dev/urandom > noise.bin
gzip -c noise.bin > noise.bin.gz
tar cf good.tar h.txt noise.bin.gz
size=$(stat -c %s good.tar)

head -c 1536 good.tar > cut_in_member.tar          # ends inside the second member's data
head -c 512 good.tar > header_only.tar
tar cf nonull.tar h.txt; head -c 1024 nonull.tar > no_null_records.tar
cp good.tar bad_checksum.tar; printf 'X' | dd of=bad_checksum.tar bs=1 seek=0 conv=notrunc 2>/dev/null
# the gzip member cut short, with a consistent header: rebuild the archive
head -c 100000 noise.bin.gz > short.bin.gz; tar cf short_gzip.tar short.bin.gz
printf 'plain text\n' > fake.gz; tar cf not_gzip.tar fake.gz
printf 'not bzip2\n' > fake.bz2; tar cf not_bzip2.tar fake.bz2
# a header announcing 8 GiB - 1 bytes
cp nonull.tar huge_size.tar
python3 - huge_size.tar <<'PY'
import sys
b = bytearray(open(sys.argv[1], 'rb').read())
b[124:136] = b'77777777777\0'
b[148:156] = b'        '
s = sum(b[0:512])
b[148:156] = ('%06o\0 ' % s).encode()
open(sys.argv[1], 'wb').write(b)
PY
# a GNU long-name record and then the end of the archive
python3 - long_then_end.tar <<'PY'
import sys
h = bytearray(512)
h[0:13] = b'././@LongLink'
h[100:108] = b'0000644\0'
h[124:136] = b'00000000005\0'
h[156] = ord('L')
h[148:156] = b'        '
h[148:156] = ('%06o\0 ' % sum(h)).encode()
data = b'name\0'.ljust(512, b'\0')
open(sys.argv[1], 'wb').write(bytes(h) + data + bytes(1024))
PY
# name | archive | message
rows=(
  "cut_in_member|cut_in_member.tar|Cannot read entry noise.bin.gz"
  "header_only|header_only.tar|Cannot read entry h.txt"
  "no_null_records|no_null_records.tar|could not read"
  "bad_checksum|bad_checksum.tar|bad checksum"
  "short_gzip|short_gzip.tar|compressed data ends early"
  "not_gzip|not_gzip.tar|Gzip error"
  "not_bzip2|not_bzip2.tar|Bzip2 error"
  "huge_size|huge_size.tar|4 GiB or more"
  "long_then_end|long_then_end.tar|Tar truncated after entry name"
)
for row in "${rows[@]}"; do
    IFS='|' read -r name archive msg <<< "$row"
    expect_status 1 "$QUELMO" tar2db "$archive" "$name" --threads 2
    expect_contains err "$msg"
done
expect_status 0 "$QUELMO" tar2db good.tar good
[ "$size" -gt 0 ] || fail "fixture archive"

mkdir outdir
expect_status 1 "$QUELMO" tar2db good.tar outdir
expect_contains err "Output outdir is a directory; choose another output name"
[ -e outdir.source ] && fail "output written before the directory check"
finish
