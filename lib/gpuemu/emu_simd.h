// Packed 16-bit integer operations of the emulation (two signed halves in a
// 32-bit word, low half in bits 0-15) and the DPX forms, each written once as
// a function of the two halves, after the CUDA guide's definitions:
//   __vadd2 / __vsub2      wrapping add / subtract per half
//   __vaddss2 / __vsubss2  add / subtract saturated to [-32768, 32767]
//   __vmaxs2 / __vmins2    signed maximum / minimum
//   __vimax_s16x2_relu     max(a, b, 0)
//   __vimax3_s16x2         max(a, b, c), _relu: max(a, b, c, 0)
//   __viaddmax_s16x2       max(a + b, c) with a wrapping add, _relu: also 0
//   __vibmax_s16x2         max(a, b) and per half the predicate a >= b
//   __vminu4               unsigned minimum per byte
// The 32-bit DPX forms do the same on one signed int.
#pragma once

#include <algorithm>
#include <cstdint>

namespace cudaemu {
namespace simd_detail {

inline int lo(unsigned int v) {
    return static_cast<int16_t>(v & 0xffffu);
}
inline int hi(unsigned int v) {
    return static_cast<int16_t>(v >> 16);
}
inline unsigned int pack(int l, int h) {
    return (static_cast<unsigned int>(static_cast<uint16_t>(h)) << 16) | static_cast<uint16_t>(l);
}
inline int sat(int v) {
    return std::min(32767, std::max(-32768, v));
}
inline int wrap(int v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

template <class F> unsigned int perHalf(unsigned int a, unsigned int b, F f) {
    return pack(f(lo(a), lo(b)), f(hi(a), hi(b)));
}
template <class F> unsigned int perHalf(unsigned int a, unsigned int b, unsigned int c, F f) {
    return pack(f(lo(a), lo(b), lo(c)), f(hi(a), hi(b), hi(c)));
}

} // namespace simd_detail
} // namespace cudaemu

inline unsigned int __vadd2(unsigned int a, unsigned int b) {
    return cudaemu::simd_detail::perHalf(a, b, [](int x, int y) { return cudaemu::simd_detail::wrap(x + y); });
}
inline unsigned int __vsub2(unsigned int a, unsigned int b) {
    return cudaemu::simd_detail::perHalf(a, b, [](int x, int y) { return cudaemu::simd_detail::wrap(x - y); });
}
inline unsigned int __vaddss2(unsigned int a, unsigned int b) {
    return cudaemu::simd_detail::perHalf(a, b, [](int x, int y) { return cudaemu::simd_detail::sat(x + y); });
}
inline unsigned int __vsubss2(unsigned int a, unsigned int b) {
    return cudaemu::simd_detail::perHalf(a, b, [](int x, int y) { return cudaemu::simd_detail::sat(x - y); });
}
inline unsigned int __vmaxs2(unsigned int a, unsigned int b) {
    return cudaemu::simd_detail::perHalf(a, b, [](int x, int y) { return std::max(x, y); });
}
inline unsigned int __vmins2(unsigned int a, unsigned int b) {
    return cudaemu::simd_detail::perHalf(a, b, [](int x, int y) { return std::min(x, y); });
}
inline unsigned int __vimax_s16x2_relu(unsigned int a, unsigned int b) {
    return cudaemu::simd_detail::perHalf(a, b, [](int x, int y) { return std::max(std::max(x, y), 0); });
}
inline unsigned int __vimax3_s16x2(unsigned int a, unsigned int b, unsigned int c) {
    return cudaemu::simd_detail::perHalf(a, b, c, [](int x, int y, int z) { return std::max(std::max(x, y), z); });
}
inline unsigned int __vimax3_s16x2_relu(unsigned int a, unsigned int b, unsigned int c) {
    return cudaemu::simd_detail::perHalf(a, b, c,
                                         [](int x, int y, int z) { return std::max(std::max(std::max(x, y), z), 0); });
}
inline unsigned int __viaddmax_s16x2(unsigned int a, unsigned int b, unsigned int c) {
    return cudaemu::simd_detail::perHalf(
        a, b, c, [](int x, int y, int z) { return std::max(cudaemu::simd_detail::wrap(x + y), z); });
}
inline unsigned int __viaddmax_s16x2_relu(unsigned int a, unsigned int b, unsigned int c) {
    return cudaemu::simd_detail::perHalf(
        a, b, c, [](int x, int y, int z) { return std::max(std::max(cudaemu::simd_detail::wrap(x + y), z), 0); });
}
inline unsigned int __vibmax_s16x2(unsigned int a, unsigned int b, bool *predHi, bool *predLo) {
    *predHi = cudaemu::simd_detail::hi(a) >= cudaemu::simd_detail::hi(b);
    *predLo = cudaemu::simd_detail::lo(a) >= cudaemu::simd_detail::lo(b);
    return __vmaxs2(a, b);
}

inline unsigned int __vminu4(unsigned int a, unsigned int b) {
    unsigned int out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= std::min((a >> shift) & 0xffu, (b >> shift) & 0xffu) << shift;
    }
    return out;
}

inline int __vimax_s32_relu(int a, int b) {
    return std::max(std::max(a, b), 0);
}
inline int __vimax3_s32(int a, int b, int c) {
    return std::max(std::max(a, b), c);
}
inline int __vimax3_s32_relu(int a, int b, int c) {
    return std::max(std::max(std::max(a, b), c), 0);
}
inline int __viaddmax_s32(int a, int b, int c) {
    return std::max(static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b)), c);
}
inline int __viaddmax_s32_relu(int a, int b, int c) {
    return std::max(__viaddmax_s32(a, b, c), 0);
}
