# sequence2profile of an entry longer than the 65,535 positions of the
# --max-seq-len default: the work space grows with the entry instead of being
# overrun or refusing it.
. "$QUELMO_E2E_LIB"
export QUELMO_FORCE_MERGE=1
python3 -c "
import random
random.seed(3)
print('>long')
print(''.join(random.choice('ACDEFGHIKLMNPQRSTVWY') for _ in range(65600)))" > long.fa
expect_status 0 "$QUELMO" createdb long.fa long
expect_status 0 "$QUELMO" sequence2profile long lp --threads 1
[ "$(awk '{ print $3 }' lp.index)" = $((65600 * 25 + 1)) ] || fail "long profile length"
finish
