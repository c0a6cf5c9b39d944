// __half and __half2 of the emulation. A half is GCC's _Float16; each
// operation is computed in float and rounded once to half (round to nearest
// even), which is the correctly rounded result for add, subtract, multiply and
// divide because float carries more than twice half's 11 bits plus two. The
// fused multiply-add rounds once from the exact a * b + c (see hfmaExact).
// Maximum and minimum follow the CUDA guide: a NaN input yields the other
// input, two NaNs the canonical NaN, and +0 counts as greater than -0.
#pragma once

#include <cstdint>
#include <cstring>

struct __half {
    _Float16 value;
    __half() = default;
    __half(float f) : value(static_cast<_Float16>(f)) {}
    __half(double d) : value(static_cast<_Float16>(d)) {}
    __half(int i) : value(static_cast<_Float16>(static_cast<float>(i))) {}
    operator float() const { return static_cast<float>(value); }
};

struct alignas(4) __half2 {
    __half x;
    __half y;
};

namespace cudaemu {
namespace half_detail {

inline __half fromBits(uint16_t bits) {
    __half h;
    memcpy(&h, &bits, sizeof(h));
    return h;
}
inline uint16_t bits(__half h) {
    uint16_t b;
    memcpy(&b, &h, sizeof(b));
    return b;
}
inline bool isNan(__half h) {
    return (bits(h) & 0x7c00) == 0x7c00 && (bits(h) & 0x03ff) != 0;
}
inline __half canonicalNan() {
    return fromBits(0x7fff);
}
inline __half round(float f) {
    return __half(f);
}

// a * b is exact in double (22 significant bits); the sum is then rounded to
// odd (the truncated double with its last bit set when inexact), and rounding
// that to half's 11 bits gives the correctly rounded fused result.
inline __half hfmaExact(__half a, __half b, __half c) {
    const double p = static_cast<double>(static_cast<float>(a)) * static_cast<double>(static_cast<float>(b));
    const double q = static_cast<double>(static_cast<float>(c));
    const double s = p + q;
    const double bb = s - p;
    const double err = (p - (s - bb)) + (q - bb);
    double r = s;
    if (err != 0.0 && s == s && s - s == 0.0) {
        uint64_t u;
        memcpy(&u, &r, sizeof(u));
        // Truncate toward zero: step back when s was rounded away from zero.
        if ((err < 0.0) == (s > 0.0)) {
            --u;
        }
        u |= 1u;
        memcpy(&r, &u, sizeof(r));
    }
    __half h;
    h.value = static_cast<_Float16>(r);
    return h;
}

// The larger (or, for max false, the smaller) of a and b: a NaN yields the
// other input, two NaNs the canonical NaN, and +0 counts as greater than -0.
inline __half extremum(__half a, __half b, bool max) {
    if (isNan(a)) {
        return isNan(b) ? canonicalNan() : b;
    }
    if (isNan(b)) {
        return a;
    }
    const float fa = a;
    const float fb = b;
    if (fa == fb) {
        const bool aNegative = (bits(a) & 0x8000) != 0;
        return aNegative == max ? b : a;
    }
    return (fa > fb) == max ? a : b;
}
inline __half hmax(__half a, __half b) {
    return extremum(a, b, true);
}
inline __half hmin(__half a, __half b) {
    return extremum(a, b, false);
}
inline __half relu(__half a) {
    if (isNan(a)) {
        return canonicalNan();
    }
    return static_cast<float>(a) < 0.0f ? __half(0.0f) : a;
}

} // namespace half_detail
} // namespace cudaemu

inline __half __float2half(float f) {
    return __half(f);
}
inline __half __float2half_rn(float f) {
    return __half(f);
}
inline __half __double2half(double d) {
    return __half(d);
}
inline float __half2float(__half h) {
    return static_cast<float>(h);
}
inline __half __int2half_rn(int i) {
    return __half(i);
}
inline __half2 __float2half2_rn(float f) {
    return __half2{__half(f), __half(f)};
}
inline __half2 __floats2half2_rn(float lo, float hi) {
    return __half2{__half(lo), __half(hi)};
}
inline __half2 __halves2half2(__half lo, __half hi) {
    return __half2{lo, hi};
}
inline __half2 __half2half2(__half h) {
    return __half2{h, h};
}
inline __half __low2half(__half2 h) {
    return h.x;
}
inline __half __high2half(__half2 h) {
    return h.y;
}
inline float __low2float(__half2 h) {
    return h.x;
}
inline float __high2float(__half2 h) {
    return h.y;
}
inline float2 __half22float2(__half2 h) {
    return float2{static_cast<float>(h.x), static_cast<float>(h.y)};
}
inline __half2 __lowhigh2highlow(__half2 h) {
    return __half2{h.y, h.x};
}
inline unsigned short __half_as_ushort(__half h) {
    return cudaemu::half_detail::bits(h);
}
inline __half __ushort_as_half(unsigned short b) {
    return cudaemu::half_detail::fromBits(b);
}
inline short __half_as_short(__half h) {
    return static_cast<short>(cudaemu::half_detail::bits(h));
}
inline __half __short_as_half(short b) {
    return cudaemu::half_detail::fromBits(static_cast<uint16_t>(b));
}

inline __half __hadd(__half a, __half b) {
    return cudaemu::half_detail::round(float(a) + float(b));
}
inline __half __hsub(__half a, __half b) {
    return cudaemu::half_detail::round(float(a) - float(b));
}
inline __half __hmul(__half a, __half b) {
    return cudaemu::half_detail::round(float(a) * float(b));
}
inline __half __hdiv(__half a, __half b) {
    return cudaemu::half_detail::round(float(a) / float(b));
}
inline __half __hfma(__half a, __half b, __half c) {
    return cudaemu::half_detail::hfmaExact(a, b, c);
}
inline __half __hfma_relu(__half a, __half b, __half c) {
    return cudaemu::half_detail::relu(cudaemu::half_detail::hfmaExact(a, b, c));
}
inline __half __hneg(__half a) {
    return __ushort_as_half(__half_as_ushort(a) ^ 0x8000);
}
inline __half __habs(__half a) {
    return __ushort_as_half(__half_as_ushort(a) & 0x7fff);
}
inline __half __hmax(__half a, __half b) {
    return cudaemu::half_detail::hmax(a, b);
}
inline __half __hmin(__half a, __half b) {
    return cudaemu::half_detail::hmin(a, b);
}
inline bool __hisnan(__half a) {
    return cudaemu::half_detail::isNan(a);
}
inline bool __heq(__half a, __half b) {
    return float(a) == float(b);
}
inline bool __hne(__half a, __half b) {
    return float(a) != float(b) && !__hisnan(a) && !__hisnan(b);
}
inline bool __hlt(__half a, __half b) {
    return float(a) < float(b);
}
inline bool __hle(__half a, __half b) {
    return float(a) <= float(b);
}
inline bool __hgt(__half a, __half b) {
    return float(a) > float(b);
}
inline bool __hge(__half a, __half b) {
    return float(a) >= float(b);
}

inline __half2 __hadd2(__half2 a, __half2 b) {
    return __half2{__hadd(a.x, b.x), __hadd(a.y, b.y)};
}
inline __half2 __hsub2(__half2 a, __half2 b) {
    return __half2{__hsub(a.x, b.x), __hsub(a.y, b.y)};
}
inline __half2 __hmul2(__half2 a, __half2 b) {
    return __half2{__hmul(a.x, b.x), __hmul(a.y, b.y)};
}
inline __half2 __h2div(__half2 a, __half2 b) {
    return __half2{__hdiv(a.x, b.x), __hdiv(a.y, b.y)};
}
inline __half2 __hfma2(__half2 a, __half2 b, __half2 c) {
    return __half2{__hfma(a.x, b.x, c.x), __hfma(a.y, b.y, c.y)};
}
inline __half2 __hfma2_relu(__half2 a, __half2 b, __half2 c) {
    return __half2{__hfma_relu(a.x, b.x, c.x), __hfma_relu(a.y, b.y, c.y)};
}
inline __half2 __hmax2(__half2 a, __half2 b) {
    return __half2{__hmax(a.x, b.x), __hmax(a.y, b.y)};
}
inline __half2 __hmin2(__half2 a, __half2 b) {
    return __half2{__hmin(a.x, b.x), __hmin(a.y, b.y)};
}
inline __half2 __hneg2(__half2 a) {
    return __half2{__hneg(a.x), __hneg(a.y)};
}
inline __half2 __habs2(__half2 a) {
    return __half2{__habs(a.x), __habs(a.y)};
}
inline bool __hbgt2(__half2 a, __half2 b) {
    return __hgt(a.x, b.x) && __hgt(a.y, b.y);
}
inline bool __hbge2(__half2 a, __half2 b) {
    return __hge(a.x, b.x) && __hge(a.y, b.y);
}

inline __half operator+(__half a, __half b) {
    return __hadd(a, b);
}
inline __half operator-(__half a, __half b) {
    return __hsub(a, b);
}
inline __half operator*(__half a, __half b) {
    return __hmul(a, b);
}
inline __half operator/(__half a, __half b) {
    return __hdiv(a, b);
}
inline __half operator-(__half a) {
    return __hneg(a);
}
inline __half2 operator+(__half2 a, __half2 b) {
    return __hadd2(a, b);
}
inline __half2 operator-(__half2 a, __half2 b) {
    return __hsub2(a, b);
}
inline __half2 operator*(__half2 a, __half2 b) {
    return __hmul2(a, b);
}
