#ifndef QUELMO_SIMD256_H
#define QUELMO_SIMD256_H
// Thin wrapper over 256-bit AVX2 integer vectors for the alignment kernels, so
// that the striped loops read as lane arithmetic. u8 = 32 unsigned bytes,
// i16 = 16 signed words. Only kernel files include this header.
#include <immintrin.h>
#include <cstdint>

namespace simd {

typedef __m256i vec;

inline vec zero() {
    return _mm256_setzero_si256();
}
inline vec load(const vec *p) {
    return _mm256_load_si256(p);
}
inline void store(vec *p, vec v) {
    _mm256_store_si256(p, v);
}
inline vec set1_u8(uint8_t x) {
    return _mm256_set1_epi8((char)x);
}
inline vec set1_i16(int16_t x) {
    return _mm256_set1_epi16(x);
}

// Saturating lane arithmetic.
inline vec adds_u8(vec a, vec b) {
    return _mm256_adds_epu8(a, b);
}
inline vec subs_u8(vec a, vec b) {
    return _mm256_subs_epu8(a, b);
}
inline vec max_u8(vec a, vec b) {
    return _mm256_max_epu8(a, b);
}
inline vec adds_i16(vec a, vec b) {
    return _mm256_adds_epi16(a, b);
}
inline vec subs_i16(vec a, vec b) {
    return _mm256_subs_epi16(a, b);
}
inline vec subs_u16(vec a, vec b) {
    return _mm256_subs_epu16(a, b);
}
inline vec max_i16(vec a, vec b) {
    return _mm256_max_epi16(a, b);
}
inline vec min_i16(vec a, vec b) {
    return _mm256_min_epi16(a, b);
}
// All ones in the lanes where a > b.
inline vec gt_i16(vec a, vec b) {
    return _mm256_cmpgt_epi16(a, b);
}
inline vec avg_u8(vec a, vec b) {
    return _mm256_avg_epu8(a, b);
}

// Lane k takes lane k-1 across the whole register, lane 0 takes 0.
inline vec shift_u8(vec a) {
    return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, a, 0x08), 15);
}
inline vec shift_i16(vec a) {
    return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, a, 0x08), 14);
}

// Shift up by n bytes across the whole register, zeros in the low bytes.
template <int n> inline vec shift_bytes(vec a) {
    static_assert(n > 0 && n <= 16, "shift of 1 to 16 bytes");
    if (n == 16) return _mm256_permute2x128_si256(a, a, 0x08);
    return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, a, 0x08), (16 - n) & 15);
}

// Vertical gap values entering segment 0 of every lane, from the values f
// leaving each lane's last segment (unsigned H, lane k holds query positions
// k * segLen .. k * segLen + segLen - 1): lane k receives
//   max over j < k of f[j] - (k - 1 - j) * d,   d = segLen * gapExtend,
// as a prefix maximum in log2(lanes) shift steps; decay[m] = 2^m * d, saturated.
inline vec prefix_gap_u8(vec f, const vec *decay) {
    vec x = shift_bytes<1>(f);
    x = max_u8(x, subs_u8(shift_bytes<1>(x), decay[0]));
    x = max_u8(x, subs_u8(shift_bytes<2>(x), decay[1]));
    x = max_u8(x, subs_u8(shift_bytes<4>(x), decay[2]));
    x = max_u8(x, subs_u8(shift_bytes<8>(x), decay[3]));
    return max_u8(x, subs_u8(shift_bytes<16>(x), decay[4]));
}
// The same for 16 lanes of non-negative 16-bit values.
inline vec prefix_gap_u16(vec f, const vec *decay) {
    vec x = shift_bytes<2>(f);
    x = _mm256_max_epu16(x, subs_u16(shift_bytes<2>(x), decay[0]));
    x = _mm256_max_epu16(x, subs_u16(shift_bytes<4>(x), decay[1]));
    x = _mm256_max_epu16(x, subs_u16(shift_bytes<8>(x), decay[2]));
    return _mm256_max_epu16(x, subs_u16(shift_bytes<16>(x), decay[3]));
}

// True when some lane of a is greater than the same lane of b.
inline bool any_gt_u8(vec a, vec b) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(a, b), b)) != -1;
}
inline bool any_gt_i16(vec a, vec b) {
    return _mm256_movemask_epi8(_mm256_cmpgt_epi16(a, b)) != 0;
}
inline bool any_ne(vec a, vec b) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)) != -1;
}

inline vec adds_i8(vec a, vec b) {
    return _mm256_adds_epi8(a, b);
}
inline vec subs_i8(vec a, vec b) {
    return _mm256_subs_epi8(a, b);
}
inline vec max_i8(vec a, vec b) {
    return _mm256_max_epi8(a, b);
}
inline bool any_gt_i8(vec a, vec b) {
    return _mm256_movemask_epi8(_mm256_cmpgt_epi8(a, b)) != 0;
}
inline int8_t hmax_i8(vec v) {
    __m128i m = _mm_max_epi8(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epi8(m, _mm_srli_si128(m, 8));
    m = _mm_max_epi8(m, _mm_srli_si128(m, 4));
    m = _mm_max_epi8(m, _mm_srli_si128(m, 2));
    m = _mm_max_epi8(m, _mm_srli_si128(m, 1));
    return (int8_t)_mm_extract_epi8(m, 0);
}

inline uint8_t hmax_u8(vec v) {
    __m128i m = _mm_max_epu8(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 8));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 4));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 2));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 1));
    return (uint8_t)_mm_extract_epi8(m, 0);
}
inline int16_t hmax_i16(vec v) {
    __m128i m = _mm_max_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 8));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
    return (int16_t)_mm_extract_epi16(m, 0);
}
// ~x reverses the order of the 16-bit values, so the least is ~ the greatest of ~v.
inline int16_t hmin_i16(vec v) {
    return (int16_t)~hmax_i16(_mm256_xor_si256(v, _mm256_set1_epi16(-1)));
}

// 32-entry byte lookup: lane k of the result is table[idx[k] & 31].
inline vec lookup32(vec table, vec idx) {
    vec lo = _mm256_permute2x128_si256(table, table, 0x00);
    vec hi = _mm256_permute2x128_si256(table, table, 0x11);
    vec sel = _mm256_slli_epi16(idx, 3);
    vec a = _mm256_shuffle_epi8(lo, idx);
    vec b = _mm256_shuffle_epi8(hi, idx);
    return _mm256_blendv_epi8(a, b, sel);
}

} // namespace simd

#endif
