#!/bin/bash
# The suite does not depend on the caller's QUELMO_* variables: every test
# runs through clean-env.sh, which drops them and keeps only those the test's
# definition sets.
. "$QUELMO_E2E_LIB"
CLEAN="$(dirname "$QUELMO_E2E_LIB")/../clean-env.sh"

# This test itself sees only the variables its definition sets.
env | sed -n 's/^\(QUELMO_[A-Za-z0-9_]*\)=.*/\1/p' | sort > seen
printf 'QUELMO_BUILD_CUDA\nQUELMO_E2E_LIB\nQUELMO_FIXTURES\nQUELMO_GPUEMU\nQUELMO_KILLSHIM\nQUELMO_SANITIZED\n' > wanted
expect_same seen wanted

# The wrapper: caller's variables are gone, the named ones are set, the
# command's arguments and the other variables pass unchanged.
QUELMO_FORCE_MERGE=1 QUELMO_NUM_THREADS=3 QUELMO_IGNORE_INDEX=1 KEEP_ME=yes \
  sh "$CLEAN" QUELMO_GPUEMU_SCHEDULE=deferred:7 sh -c 'env; echo "args:$1:$2"' sh "a b" c > out.txt
grep '^QUELMO_' out.txt | grep -v '^QUELMO_E2E_LIB=\|^QUELMO_FIXTURES=\|^QUELMO_BUILD_CUDA=\|^QUELMO_GPUEMU=\|^QUELMO_KILLSHIM=\|^QUELMO_SANITIZED=' > got
echo "QUELMO_GPUEMU_SCHEDULE=deferred:7" > want
expect_same got want
expect_contains out.txt "KEEP_ME=yes"
expect_contains out.txt "args:a b:c"
finish
