# filtera3m: a duplicate of the query is dropped, a distant member and the
# query are kept, records are written unchanged (comments, insertions); the
# same from standard input; an existing output is refused and left alone.
. "$QUELMO_E2E_LIB"
printf '>q query\nMKVLAAGIVGLLLAQSTWAEEKPLTDRGHY\n>dup copy of q\nMKVLAAGIVGLLLAQSTWAEEKPLTDRGHY\n' > in.a3m
printf '>far\nMRILSEGVIGAWLSQNTFPEDRPLSEKGFW\n>ins with insertions\nMKVLAAGIVGaaLLLAQSTWAEEKPLTDRG-Y\n' >> in.a3m
expect_status 0 "$QUELMO" filtera3m in.a3m out.a3m
printf '>q query\nMKVLAAGIVGLLLAQSTWAEEKPLTDRGHY\n>far\nMRILSEGVIGAWLSQNTFPEDRPLSEKGFW\n' > want.a3m
expect_same out.a3m want.a3m
# A lower identity limit keeps the member with insertions, written as read.
expect_status 0 "$QUELMO" filtera3m in.a3m all.a3m --max-seq-id 1.0
grep -q '^MKVLAAGIVGaaLLLAQSTWAEEKPLTDRG-Y$' all.a3m || fail "insertions not kept"
grep -q '^>ins with insertions$' all.a3m || fail "comment not kept"
gzip -c in.a3m > in.a3m.gz
expect_status 0 "$QUELMO" filtera3m in.a3m.gz outgz.a3m
expect_same outgz.a3m want.a3m
"$QUELMO" filtera3m stdin outstdin.a3m < in.a3m > /dev/null 2> err || fail "standard input refused"
expect_same outstdin.a3m want.a3m
cp out.a3m keep.a3m
expect_status 1 "$QUELMO" filtera3m in.a3m out.a3m
expect_contains err "out.a3m"
expect_same out.a3m keep.a3m
finish
