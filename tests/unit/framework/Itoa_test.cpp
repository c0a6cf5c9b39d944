// Integer and value-to-text conversion: the Itoa writers at every digit-count
// boundary (table path, vector path, leading parts of one to four digits),
// the SSTR specialisations and the identity column writer.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "Itoa.h"
#include "Util.h"

namespace {
// Writes value behind a guard of 0x7F bytes and checks text, NUL and return.
template <typename Writer, typename T> void expectDigits(Writer writer, T value, size_t room) {
    // Forty bytes leave at least 19 guard bytes behind the largest room in use, 21.
    char buffer[40];
    // The fill byte is neither a digit nor NUL, so a missing terminator shows up in the text. It
    // also fits a signed char, so the comparison with 0x7F below works whether char is signed or
    // not.
    memset(buffer, 0x7F, sizeof(buffer));
    char *end = writer(value, buffer);
    const std::string expected = std::to_string(value);
    // Writers return the position just behind the NUL, not the NUL itself: 42 fills three bytes
    // and returns buffer + 3.
    ASSERT_EQ(end, buffer + expected.size() + 1) << value;
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(buffer[expected.size()], '\0');
    // The check starts at room and not right behind the NUL. Bytes between the two may be
    // overwritten, which lets a writer store whole blocks, but nothing beyond the room may change.
    for (size_t i = room; i < sizeof(buffer); i++) {
        ASSERT_EQ(buffer[i], 0x7F) << "wrote past the documented room for " << value;
    }
}
} // namespace

TEST(Itoa, u32AtEveryDigitBoundary) {
    // Mostly the smallest and largest value of each length, since the choice of path and the
    // number of leading digits change there.
    const uint32_t values[] = {0,        9,        10,        99,        100,        999,        1000,
                               9999,     10000,    99999,     100000,    999999,     1000000,    9999999,
                               10000000, 99999999, 100000000, 999999999, 1000000000, 4294967295u};
    for (uint32_t v : values) {
        // The room is ten digits for 4294967295 plus the NUL.
        expectDigits(Itoa::u32toa_sse2, v, 11);
    }
}

TEST(Itoa, u64AtEveryDigitBoundary) {
    const uint64_t values[] = {0ull,
                               7ull,
                               99999999ull,
                               100000000ull,
                               123456789ull,
                               9999999999999999ull,
                               10000000000000000ull,
                               99999999999999999ull,
                               100000000000000000ull,
                               999999999999999999ull,
                               1000000000000000000ull,
                               9999999999999999999ull,
                               10000000000000000000ull,
                               18446744073709551615ull};
    for (uint64_t v : values) {
        // The room is twenty digits for 18446744073709551615 plus the NUL.
        expectDigits(Itoa::u64toa_sse2, v, 21);
    }
}

TEST(Itoa, randomValuesMatchStdToString) {
    // The fixed seed gives the same sequence on every run, so a failing value can be reproduced.
    std::mt19937_64 rng(42);
    for (int i = 0; i < 200000; i++) {
        // Spread over all magnitudes: shift a random word by a random amount.
        const uint64_t v = rng() >> (rng() % 64);
        expectDigits(Itoa::u64toa_sse2, v, 21);
        // The cast keeps the low 32 bits, so large words also give usable 32-bit inputs.
        expectDigits(Itoa::u32toa_sse2, static_cast<uint32_t>(v), 11);
    }
}

TEST(Itoa, signedForms) {
    struct Row {
        int64_t value;
        const char *text;
    };
    // The smallest int32_t has no positive counterpart in its own type, so a writer that negates
    // in int32_t would overflow on the last row.
    const Row rows[] = {{0, "0"}, {-1, "-1"}, {2147483647, "2147483647"}, {-2147483648LL, "-2147483648"}};
    for (const Row &row : rows) {
        char buffer[24];
        char *end = Itoa::i32toa_sse2(static_cast<int32_t>(row.value), buffer);
        EXPECT_STREQ(buffer, row.text);
        EXPECT_EQ(end, buffer + strlen(row.text) + 1);
    }
    char buffer[24];
    char *end = Itoa::i64toa_sse2(INT64_MIN, buffer);
    EXPECT_STREQ(buffer, "-9223372036854775808");
    // One sign, 19 digits and the NUL make 21 bytes, which still fits the buffer of 24.
    EXPECT_EQ(end, buffer + 21);
    Itoa::i64toa_sse2(-100000000000LL, buffer);
    EXPECT_STREQ(buffer, "-100000000000");
}

TEST(Itoa, fieldsChainByOverwritingTheNul) {
    char line[64];
    // The pointer returned here is line + 3, so p - 1 is the NUL after "12". Overwriting it with a
    // separator lets the next field start at p without a gap.
    char *p = Itoa::u32toa_sse2(12, line);
    *(p - 1) = '\t';
    p = Itoa::u64toa_sse2(12345678901ull, p);
    *(p - 1) = '\n';
    *p = '\0';
    // Turning the last NUL into a newline leaves the line unterminated, which is why a NUL is
    // written by hand at p before this comparison.
    EXPECT_STREQ(line, "12\t12345678901\n");
    // "12" and its tab take 3 bytes, the eleven digits and the newline 12. The NUL set by hand is
    // not counted.
    EXPECT_EQ(p - line, 15);
}

TEST(Sstr, valuesOfEveryType) {
    struct Row {
        std::string got;
        const char *expected;
    };
    // A constant array and a mutable one are different argument types, and both must be taken as
    // text rather than as a pointer value.
    const char text[] = "abc";
    char mutableText[] = "xyz";
    // Floating values get three decimals unless a second argument sets the number. Very small or
    // large ones switch to the exponent form, as 123456.0 does with "1.235E+05". The rows for the
    // smallest long and largest unsigned long hold where long has 64 bits.
    const Row rows[] = {
        {SSTR('q'), "q"},
        {SSTR(std::string("str")), "str"},
        {SSTR<const std::string &>(std::string("ref")), "ref"},
        {SSTR(text), "abc"},
        {SSTR(mutableText), "xyz"},
        {SSTR(true), "1"},
        {SSTR(false), "0"},
        {SSTR(static_cast<short>(-12)), "-12"},
        {SSTR(std::numeric_limits<int>::min()), "-2147483648"},
        {SSTR(std::numeric_limits<int>::max()), "2147483647"},
        {SSTR(0), "0"},
        {SSTR(static_cast<unsigned short>(65535)), "65535"},
        {SSTR(4294967295u), "4294967295"},
        {SSTR(std::numeric_limits<long>::min()), "-9223372036854775808"},
        {SSTR(std::numeric_limits<long long>::min()), "-9223372036854775808"},
        {SSTR(-1L), "-1"},
        {SSTR(std::numeric_limits<unsigned long>::max()), "18446744073709551615"},
        {SSTR(static_cast<size_t>(100000000)), "100000000"},
        {SSTR(0.5f), "0.500"},
        {SSTR(2.0f / 3.0f), "0.667"},
        {SSTR(0.00001), "1.000E-05"},
        {SSTR(123456.0), "1.235E+05"},
        {SSTR(1e100), "1.000E+100"},
        {SSTR(0.125f, 2), "0.12"}, // fmt rounds the exact binary value half to even
        {SSTR(1.0f, 0), "1"},
        {SSTR(0.00001, 1), "1.0E-05"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.got, row.expected);
    }
}

TEST(FastSeqIdToBuffer, truncatesToThreeDecimals) {
    struct Row {
        float seqId;
        const char *expected;
    };
    // Digits are cut and not rounded, so 0.9999 stays at "0.999". The row for 1/100 is the
    // delicate one: the stored float is about 0.0099999998, and cutting that exact value would
    // print "0.009" instead of the expected "0.010".
    const Row rows[] = {
        {1.0f, "1.000"},      {0.0f, "0.000"}, {0.5f, "0.500"},          {0.047f, "0.047"},
        {0.05f, "0.050"},     {0.1f, "0.100"}, {1.0f / 100.0f, "0.010"}, // the float quotient is a little below 0.01
        {0.9999f, "0.999"},                                              // truncation, not the nearest value
        {0.999999f, "0.999"}, {1.5f, "1.000"},                           // outside 0..1: clamped
        {-0.25f, "0.000"},
    };
    for (const Row &row : rows) {
        char buffer[16];
        // Filling the buffer with a letter makes the text comparison fail if the function leaves
        // out the NUL.
        memset(buffer, 'x', sizeof(buffer));
        char *end = Util::fastSeqIdToBuffer(row.seqId, buffer);
        EXPECT_STREQ(buffer, row.expected) << row.seqId;
        // Five characters and the NUL make six bytes, the same return convention as the Itoa
        // writers, so the result can be chained in the same way.
        EXPECT_EQ(end, buffer + 6) << row.seqId;
    }
}
