#ifndef QUELMO_FAST_MATH_H
#define QUELMO_FAST_MATH_H
// Fast base-2 logarithm and power of two for profile numbers. Every profile value
// that one step writes and another reads (log-odds scores, the Neff byte, profile
// states) goes through these two, so they must stay bit-for-bit stable: do not
// replace them by library calls or change the coefficients or the evaluation order.
#include <cstdint>
#include <cstring>

// log2(x) = e + p(t), with x = 2^e * (1 + t), t in [0, 1); p is a degree-5
// polynomial evaluated in double. Non-positive input gives -128.
inline float fastLog2(float x) {
    if (!(x > 0.0f)) {
        return -128.0f;
    }
    uint32_t bits;
    memcpy(&bits, &x, sizeof(bits));
    const int exponent = static_cast<int>((bits >> 23) & 0xFFu) - 127;
    bits = (bits & 0x807FFFFFu) | 0x3F800000u;
    float mantissa;
    memcpy(&mantissa, &bits, sizeof(mantissa));
    const float t = mantissa - 1.0f;
    const double td = t;
    const double p = ((((0.0440047 * td - 0.190319) * td + 0.4123442) * td - 0.7077702) * td + 1.44174) * td;
    return static_cast<float>(p) + static_cast<float>(exponent);
}

// 2^x = 2^i * q(f), i the integer nearest x - 0.5 (round-to-nearest through the
// 1.5 * 2^23 trick), f = x - i in [0, 1), q a degree-4 polynomial in float.
inline float fastPow2(float x) {
    if (x >= 128.0f) {
        return 3.4028235e38f;
    }
    if (x <= -125.0f) {
        return 0.0f;
    }
    const float magic = 12582912.0f;
    const float shiftedValue = (x - 0.5f) + magic;
    int32_t shiftedBits;
    int32_t magicBits;
    memcpy(&shiftedBits, &shiftedValue, sizeof(shiftedBits));
    memcpy(&magicBits, &magic, sizeof(magicBits));
    const int32_t i = shiftedBits - magicBits;
    const float f = x - static_cast<float>(i);
    const float q = (((0.0134929f * f + 0.0520749f) * f + 0.241404f) * f + 0.693019f) * f + 1.0f;
    int32_t qBits;
    memcpy(&qBits, &q, sizeof(qBits));
    qBits += static_cast<int32_t>(static_cast<uint32_t>(i) << 23);
    float result;
    memcpy(&result, &qBits, sizeof(result));
    return result;
}

#endif
