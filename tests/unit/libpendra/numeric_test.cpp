// Device arithmetic of the CPU emulation against the CUDA guide's definitions:
// half precision with its rounding, packed 16-bit operations with saturation
// and the DPX forms.
#include "GpuTest.h"

#include <cstdint>

namespace {

// Checks packed-integer and half-precision intrinsics, called directly on the host, against tables
// of operands and expected bit patterns. Packed operands are words with one lane per 16 bits, and
// pair builds them through uint16_t so that a negative low value cannot spread its sign into the
// high lane: pair(5, -3) is 0xfffd0005. Half values go in and out as raw bits through h and bits,
// which lets the tables tell -0 from +0 and one NaN pattern from another. The tests share no
// state, so their order is free.
unsigned int pair(int lo, int hi) {
    return (static_cast<unsigned int>(static_cast<uint16_t>(hi)) << 16) | static_cast<uint16_t>(lo);
}
// Takes an encoding, not a number: h(0x3c00) is 1, while h(0x0001) is the smallest subnormal,
// 2^-24.
__half h(unsigned short bits) {
    return __ushort_as_half(bits);
}
// Comparing encodings lets a NaN result equal its expected pattern, which a floating-point
// comparison could not do.
unsigned int bits(__half x) {
    return __half_as_ushort(x);
}

TEST(GpuNumeric, PackedSixteenBitOperations) {
    struct Case {
        unsigned int a, b;
        unsigned int add, sub, addSat, subSat, max, min;
    };
    // In the second row the low lane adds -20000 and -20000: -40000 wraps to 25536 and saturates
    // to -32768. Its high lane subtracts -20000 from 20000: 40000 wraps to -25536 and saturates to
    // 32767.
    const Case cases[] = {
        // 32767 + 1 wraps to -32768 but saturates to 32767; -32768 - 1 likewise.
        {pair(32767, -32768), pair(1, 1), pair(-32768, -32767), pair(32766, 32767), pair(32767, -32767),
         pair(32766, -32768), pair(32767, 1), pair(1, -32768)},
        {pair(-20000, 20000), pair(-20000, -20000), pair(25536, 0), pair(0, -25536), pair(-32768, 0), pair(0, 32767),
         pair(-20000, 20000), pair(-20000, -20000)},
        {pair(5, -3), pair(-7, 2), pair(-2, -1), pair(12, -5), pair(-2, -1), pair(12, -5), pair(5, 2), pair(-7, -3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.a << " " << c.b);
        EXPECT_EQ(__vadd2(c.a, c.b), c.add);
        EXPECT_EQ(__vsub2(c.a, c.b), c.sub);
        EXPECT_EQ(__vaddss2(c.a, c.b), c.addSat);
        EXPECT_EQ(__vsubss2(c.a, c.b), c.subSat);
        EXPECT_EQ(__vmaxs2(c.a, c.b), c.max);
        EXPECT_EQ(__vmins2(c.a, c.b), c.min);
    }
}

TEST(GpuNumeric, DpxForms) {
    // Second row by lane: a is (high -5, low 100), b is (7, -200), c is (3, -50). The sums are 2
    // and -100, so the maximum with c gives 3 and -50, or 0x0003ffce, and relu then clamps the low
    // lane to 0.
    struct Case {
        unsigned int a, b, c;
        unsigned int maxRelu, max3, max3Relu, addMax, addMaxRelu, bmax;
        // True where a's lane is at least b's. The last row has a equal to b and expects true
        // twice, which fixes the tie.
        bool predHi, predLo;
    };
    // The add of the add-then-max forms wraps (32767 + 1 = -32768).
    const Case cases[] = {
        {0x80007fffu, 0xffff0001u, 0x00000000u, 0x00007fffu, 0x00007fffu, 0x00007fffu, 0x7fff0000u, 0x7fff0000u,
         0xffff7fffu, false, true},
        {0xfffb0064u, 0x0007ff38u, 0x0003ffceu, 0x00070064u, 0x00070064u, 0x00070064u, 0x0003ffceu, 0x00030000u,
         0x00070064u, false, true},
        {0xfffffffdu, 0xfffefff9u, 0xfffcfff7u, 0x00000000u, 0xfffffffdu, 0x00000000u, 0xfffdfff7u, 0x00000000u,
         0xfffffffdu, true, true},
        {0xb1e04e20u, 0xb1e04e20u, 0x0001ffffu, 0x00004e20u, 0x00014e20u, 0x00014e20u, 0x63c0ffffu, 0x63c00000u,
         0xb1e04e20u, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.a << " " << c.b << " " << c.c);
        EXPECT_EQ(__vimax_s16x2_relu(c.a, c.b), c.maxRelu);
        EXPECT_EQ(__vimax3_s16x2(c.a, c.b, c.c), c.max3);
        EXPECT_EQ(__vimax3_s16x2_relu(c.a, c.b, c.c), c.max3Relu);
        EXPECT_EQ(__viaddmax_s16x2(c.a, c.b, c.c), c.addMax);
        EXPECT_EQ(__viaddmax_s16x2_relu(c.a, c.b, c.c), c.addMaxRelu);
        // Starting from the opposite value makes a call that leaves a flag unwritten fail.
        bool hi = !c.predHi;
        bool lo = !c.predLo;
        EXPECT_EQ(__vibmax_s16x2(c.a, c.b, &hi, &lo), c.bmax);
        EXPECT_EQ(hi, c.predHi);
        EXPECT_EQ(lo, c.predLo);
    }
    // The sum wraps to -2^31, which is below -5, so c wins; a saturating add would return
    // 0x7fffffff instead.
    EXPECT_EQ(__viaddmax_s32(0x7fffffff, 1, -5), -5) << "the 32-bit add wraps too";
    EXPECT_EQ(__vimax3_s32_relu(-1, -2, -3), 0);
}

// In the first row a signed comparison would read 0xff as -1 and 0x80 as -128 and return
// 0x00ff1480 instead of 0x00141414.
TEST(GpuNumeric, ByteMinimumIsUnsignedPerByte) {
    struct Case {
        unsigned int a, b, min;
    };
    // Bytes compare as unsigned: 0xff (a masked or pad code) is the largest.
    const Case cases[] = {
        {0x14141414u, 0x00ff1480u, 0x00141414u},
        {0x01020304u, 0x04030201u, 0x01020201u},
        {0xffffffffu, 0x14141414u, 0x14141414u},
        {0x00000000u, 0x80808080u, 0x00000000u},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(__vminu4(c.a, c.b), c.min) << std::hex << c.a << " " << c.b;
    }
}

TEST(GpuNumeric, HalfOperationsRoundOnceToNearestEven) {
    struct Case {
        const char *what;
        unsigned int got, want;
    };
    const __half one = h(0x3c00);
    // The intrinsics run while this table is built; the loop only compares. In the fused row the
    // product is 2^-11 less 122 * 2^-32, under half a float step near 1, so rounding to float
    // first would land on the tie and then go to 0x3c02.
    const Case cases[] = {
        {"1 + 2^-11 ties to even 1", bits(__hadd(one, h(0x1000))), 0x3c00},
        {"(1 + 2^-10) + 2^-11 ties to even 1 + 2^-9", bits(__hadd(h(0x3c01), h(0x1000))), 0x3c02},
        {"65504 + 16 overflows", bits(__hadd(h(0x7bff), h(0x4c00))), 0x7c00},
        {"2^-24 * 0.5 ties to 0", bits(__hmul(h(0x0001), h(0x3800))), 0x0000},
        {"2^-24 * 0.75 rounds up to 2^-24", bits(__hmul(h(0x0001), h(0x3a00))), 0x0001},
        {"1 / 3", bits(__hdiv(one, h(0x4200))), 0x3555},
        {"1 - 2^-11 - 1", bits(__hsub(h(0x3bff), one)), 0x9000},
        // a * b + c lies just below the tie between 1 + 2^-10 and 1 + 2^-9,
        // closer than float can tell: one rounding keeps 1 + 2^-10.
        {"fused multiply-add rounds once", bits(__hfma(h(0x0cd3), h(0x3ea2), h(0x3c01))), 0x3c01},
        {"max(NaN, 1)", bits(__hmax(h(0x7e00), one)), 0x3c00},
        {"max(NaN, NaN)", bits(__hmax(h(0x7e00), h(0x7e01))), 0x7fff},
        {"max(-0, +0)", bits(__hmax(h(0x8000), h(0x0000))), 0x0000},
        {"max(+0, -0)", bits(__hmax(h(0x0000), h(0x8000))), 0x0000},
        {"min(-0, +0)", bits(__hmin(h(0x8000), h(0x0000))), 0x8000},
        {"float 65520 to half overflows", bits(__float2half(65520.0f)), 0x7c00},
        {"float 2^-25 to half ties to 0", bits(__float2half(2.9802322e-08f)), 0x0000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
}

TEST(GpuNumeric, HalfPairsWorkPerHalf) {
    // The first argument fills the low half. The NaN there must lose to 2 without disturbing the
    // high half.
    const __half2 a = __halves2half2(h(0x7e00), h(0xbc00)); // NaN, -1
    const __half2 b = __halves2half2(h(0x4000), h(0x3c00)); // 2, 1
    const __half2 m = __hmax2(a, b);
    EXPECT_EQ(bits(__low2half(m)), 0x4000u);
    EXPECT_EQ(bits(__high2half(m)), 0x3c00u);
    const __half2 r = __hfma2_relu(__halves2half2(h(0x3c00), h(0x3c00)), __halves2half2(h(0xc000), h(0x4000)),
                                   __halves2half2(h(0x3c00), h(0x3c00)));
    EXPECT_EQ(bits(__low2half(r)), 0x0000u) << "1 * -2 + 1 clamps to 0";
    EXPECT_EQ(bits(__high2half(r)), 0x4200u) << "1 * 2 + 1";
    // The single float goes to both halves. These values are exact in half precision, so the float
    // results can be compared for equality.
    const __half2 s = __hadd2(__floats2half2_rn(1.5f, -2.0f), __float2half2_rn(0.25f));
    EXPECT_EQ(__low2float(s), 1.75f);
    EXPECT_EQ(__high2float(s), -1.75f);
    EXPECT_EQ(sizeof(__half2), 4u);
    EXPECT_EQ(alignof(__half2), 4u);
}

} // namespace
