// Pairwise kernels of the MSA filter: counting, over a column range, the columns
// where two rows both hold residues and where those residues differ, with an early
// exit once enough differences are seen. The vector forms read whole 32-column
// blocks (MSA rows are padded with gaps to whole blocks) and mask the columns
// outside the range; the plain forms are their reference.
#include "MsaFilter.h"

#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace {
#ifdef __AVX2__
// Lanes of the 32-column block starting at column block that lie in [from, to].
inline uint32_t laneMask(int block, int from, int to) {
    uint32_t mask = 0xFFFFFFFFu;
    if (from > block) {
        mask &= 0xFFFFFFFFu << (from - block);
    }
    if (to - block < 31) {
        mask &= 0xFFFFFFFFu >> (31 - (to - block));
    }
    return mask;
}
#endif

} // namespace

// Both rows hold residues over [from, to] in cov columns, of which diff differ;
// rows are redundant when diff < dmax, diff <= cov * factor and cov > 0. Counting
// stops once diff reaches dmax. The vector form compares whole 32-column blocks
// (rows are padded to whole blocks) and masks the columns outside [from, to].
bool MsaFilter::isRedundant(const unsigned char *a, const unsigned char *c, int from, int to, int dmax, float factor) {
#ifndef __AVX2__
    return isRedundantScalar(a, c, from, to, dmax, factor);
#else
    int cov = 0;
    int diff = 0;
    const __m256i twenty = _mm256_set1_epi8(20);
    for (int block = from & ~31; block <= to; block += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + block));
        const __m256i vc = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c + block));
        // codes are 0..22, so a signed compare tells residues (below 20)
        const __m256i both = _mm256_and_si256(_mm256_cmpgt_epi8(twenty, va), _mm256_cmpgt_epi8(twenty, vc));
        const __m256i differ = _mm256_andnot_si256(_mm256_cmpeq_epi8(va, vc), both);
        const uint32_t mask = laneMask(block, from, to);
        cov += __builtin_popcount(static_cast<uint32_t>(_mm256_movemask_epi8(both)) & mask);
        diff += __builtin_popcount(static_cast<uint32_t>(_mm256_movemask_epi8(differ)) & mask);
        if (diff >= dmax) {
            return false;
        }
    }
    return diff < dmax && static_cast<float>(diff) <= static_cast<float>(cov) * factor && cov > 0;
#endif
}

bool MsaFilter::isRedundantScalar(const unsigned char *a, const unsigned char *c, int from, int to, int dmax,
                                  float factor) {
    int cov = 0;
    int diff = 0;
    for (int j = from; j <= to; j++) {
        const int both = (a[j] < 20) & (c[j] < 20);
        cov += both;
        diff += both & (a[j] != c[j]);
        if (diff >= dmax) {
            return false;
        }
    }
    return diff < dmax && static_cast<float>(diff) <= static_cast<float>(cov) * factor && cov > 0;
}

// True when fewer than maxDiff residues of member over [from, to] differ from the query.
bool MsaFilter::closeToQuery(const unsigned char *query, const unsigned char *member, int from, int to, int maxDiff) {
#ifndef __AVX2__
    return closeToQueryScalar(query, member, from, to, maxDiff);
#else
    if (maxDiff <= 0) {
        return false;
    }
    int diff = 0;
    const __m256i twenty = _mm256_set1_epi8(20);
    for (int block = from & ~31; block <= to; block += 32) {
        const __m256i vq = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(query + block));
        const __m256i vm = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(member + block));
        const __m256i differ = _mm256_andnot_si256(_mm256_cmpeq_epi8(vq, vm), _mm256_cmpgt_epi8(twenty, vm));
        diff += __builtin_popcount(static_cast<uint32_t>(_mm256_movemask_epi8(differ)) & laneMask(block, from, to));
        if (diff >= maxDiff) {
            return false;
        }
    }
    return true;
#endif
}

bool MsaFilter::closeToQueryScalar(const unsigned char *query, const unsigned char *member, int from, int to,
                                   int maxDiff) {
    if (maxDiff <= 0) {
        return false;
    }
    int diff = 0;
    for (int j = from; j <= to; j++) {
        diff += (member[j] < 20) & (member[j] != query[j]);
        if (diff >= maxDiff) {
            return false;
        }
    }
    return true;
}
