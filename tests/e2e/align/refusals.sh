# Options the aligner cannot serve stop at the start with their message.
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/scope_small.fa" q
expect_status 0 "$QUELMO" createdb "$QUELMO_FIXTURES/alignment/nucl_small.fa" n
expect_status 0 "$QUELMO" prefilter q q pref
expect_status 0 "$QUELMO" prefilter n n npref

expect_status 1 "$QUELMO" align q q pref a4 --alignment-mode 4
expect_contains err "Use rescorediagonal for ungapped alignment mode."
[ -e a4.dbtype ] && fail "mode 4 wrote an output"
expect_status 1 "$QUELMO" align n n npref ar --realign
expect_contains err "--realign does not support nucleotide queries"
expect_status 1 "$QUELMO" lcaalign n n npref al
expect_contains err "lcaalign does not support nucleotide queries"
expect_status 1 "$QUELMO" align n n npref aa --alt-ali 2
expect_contains err "Alternative alignments are not supported for nucleotides."
expect_status 1 "$QUELMO" align q q pref aw --wrapped-scoring
expect_contains err "Wrapped scoring is only supported for nucleotides"
expect_status 1 "$QUELMO" align q q pref ag --gap-open 1 --gap-extend 3
expect_contains err "the protein aligner needs --gap-open >= --gap-extend"
[ -e ag.dbtype ] && fail "gap costs the engine cannot serve wrote an output"
expect_status 1 "$QUELMO" alignall q pref ga --gap-open 1 --gap-extend 3
expect_contains err "the protein aligner needs --gap-open >= --gap-extend"
finish
