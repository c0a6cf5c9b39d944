// Fast unsigned integer to decimal text, used wherever numbers are written in
// bulk: database index lines, prefilter and alignment result lines, database
// concatenation and every integer that SSTR converts.
//
// Values below 10^8 take two digits per lookup in a 200-byte table, branching
// on the magnitude; larger values are cut into groups of eight digits that are
// converted at once with SSE2 arithmetic (divide by 10^4, then by the powers
// 10^3..10^0 with multiply-high steps, then subtract ten times the prefix), the
// published SSE2 method of the itoa benchmark. No division per digit, no
// allocation, no locale.
//
// Both writers put the digits at the buffer start, a NUL behind them and return
// the address just past the NUL. Callers that build a line overwrite that NUL
// (at the returned pointer minus one) with their separator. The 32-bit form
// needs 11 bytes of room, the 64-bit form 21 (one more for the signed forms);
// for 9 to 16 digits the 64-bit form stores a whole 16-byte block.
#ifndef QUELMO_ITOA_H
#define QUELMO_ITOA_H

#include <cstdint>
#include <emmintrin.h>

class Itoa {
  public:
    static char *u32toa_sse2(uint32_t value, char *buffer) {
        if (value < 100000000) {
            return below1e8(value, buffer);
        }
        // 10^8 <= value: a leading part of one or two digits, then eight digits.
        const uint32_t a = value / 100000000;
        value %= 100000000;
        if (a >= 10) {
            const unsigned i = a << 1;
            *buffer++ = digitsLut()[i];
            *buffer++ = digitsLut()[i + 1];
        } else {
            *buffer++ = static_cast<char>('0' + a);
        }
        const __m128i digits = convert8Digits(value);
        const __m128i text = _mm_add_epi8(_mm_packus_epi16(digits, digits), asciiZero());
        _mm_storel_epi64(reinterpret_cast<__m128i *>(buffer), text);
        buffer[8] = '\0';
        return buffer + 9;
    }

    static char *u64toa_sse2(uint64_t value, char *buffer) {
        if (value < 100000000) {
            return below1e8(static_cast<uint32_t>(value), buffer);
        }
        if (value < 10000000000000000ULL) {
            const uint32_t hi = static_cast<uint32_t>(value / 100000000);
            const uint32_t lo = static_cast<uint32_t>(value % 100000000);
            const __m128i text = _mm_add_epi8(_mm_packus_epi16(convert8Digits(hi), convert8Digits(lo)), asciiZero());
            // Leading '0' bytes: lowest clear bit of the "is zero" mask; bit 15
            // forced so that the count never exceeds 15.
            const unsigned zeroMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, asciiZero())));
            const unsigned leading = static_cast<unsigned>(__builtin_ctz(~zeroMask | 0x8000u));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(buffer), shiftDigits(text, leading));
            buffer[16 - leading] = '\0';
            return buffer + 16 - leading + 1;
        }
        // 10^16 <= value: a leading part of one to four digits, then 16 digits.
        const uint32_t a = static_cast<uint32_t>(value / 10000000000000000ULL);
        value %= 10000000000000000ULL;
        const char *lut = digitsLut();
        if (a < 10) {
            *buffer++ = static_cast<char>('0' + a);
        } else if (a < 100) {
            const unsigned i = a << 1;
            *buffer++ = lut[i];
            *buffer++ = lut[i + 1];
        } else if (a < 1000) {
            *buffer++ = static_cast<char>('0' + a / 100);
            const unsigned i = (a % 100) << 1;
            *buffer++ = lut[i];
            *buffer++ = lut[i + 1];
        } else {
            const unsigned i = (a / 100) << 1;
            const unsigned j = (a % 100) << 1;
            *buffer++ = lut[i];
            *buffer++ = lut[i + 1];
            *buffer++ = lut[j];
            *buffer++ = lut[j + 1];
        }
        const uint32_t hi = static_cast<uint32_t>(value / 100000000);
        const uint32_t lo = static_cast<uint32_t>(value % 100000000);
        const __m128i text = _mm_add_epi8(_mm_packus_epi16(convert8Digits(hi), convert8Digits(lo)), asciiZero());
        _mm_storeu_si128(reinterpret_cast<__m128i *>(buffer), text);
        buffer[16] = '\0';
        return buffer + 17;
    }

    // Signed forms: a '-' before the digits of a negative value; the
    // magnitude is formed in unsigned arithmetic, so the most negative value
    // prints in full.
    static char *i32toa_sse2(int32_t value, char *buffer) {
        uint32_t magnitude = static_cast<uint32_t>(value);
        if (value < 0) {
            *buffer++ = '-';
            magnitude = 0u - magnitude;
        }
        return u32toa_sse2(magnitude, buffer);
    }

    static char *i64toa_sse2(int64_t value, char *buffer) {
        uint64_t magnitude = static_cast<uint64_t>(value);
        if (value < 0) {
            *buffer++ = '-';
            magnitude = 0ull - magnitude;
        }
        return u64toa_sse2(magnitude, buffer);
    }

  private:
    // "00", "01", ... "99": the text of v sits at 2v and 2v + 1.
    static const char *digitsLut() {
        static const char gDigitsLut[200] = {
            '0', '0', '0', '1', '0', '2', '0', '3', '0', '4', '0', '5', '0', '6', '0', '7', '0', '8', '0', '9',
            '1', '0', '1', '1', '1', '2', '1', '3', '1', '4', '1', '5', '1', '6', '1', '7', '1', '8', '1', '9',
            '2', '0', '2', '1', '2', '2', '2', '3', '2', '4', '2', '5', '2', '6', '2', '7', '2', '8', '2', '9',
            '3', '0', '3', '1', '3', '2', '3', '3', '3', '4', '3', '5', '3', '6', '3', '7', '3', '8', '3', '9',
            '4', '0', '4', '1', '4', '2', '4', '3', '4', '4', '4', '5', '4', '6', '4', '7', '4', '8', '4', '9',
            '5', '0', '5', '1', '5', '2', '5', '3', '5', '4', '5', '5', '5', '6', '5', '7', '5', '8', '5', '9',
            '6', '0', '6', '1', '6', '2', '6', '3', '6', '4', '6', '5', '6', '6', '6', '7', '6', '8', '6', '9',
            '7', '0', '7', '1', '7', '2', '7', '3', '7', '4', '7', '5', '7', '6', '7', '7', '7', '8', '7', '9',
            '8', '0', '8', '1', '8', '2', '8', '3', '8', '4', '8', '5', '8', '6', '8', '7', '8', '8', '8', '9',
            '9', '0', '9', '1', '9', '2', '9', '3', '9', '4', '9', '5', '9', '6', '9', '7', '9', '8', '9', '9'};
        return gDigitsLut;
    }

    static __m128i asciiZero() { return _mm_set1_epi8('0'); }

    // Up to eight digits from the table, without leading zeros, then the NUL.
    static char *below1e8(uint32_t value, char *buffer) {
        const char *lut = digitsLut();
        if (value < 10000) {
            const uint32_t d1 = (value / 100) << 1;
            const uint32_t d2 = (value % 100) << 1;
            if (value >= 1000) *buffer++ = lut[d1];
            if (value >= 100) *buffer++ = lut[d1 + 1];
            if (value >= 10) *buffer++ = lut[d2];
            *buffer++ = lut[d2 + 1];
        } else {
            const uint32_t b = value / 10000;
            const uint32_t c = value % 10000;
            const uint32_t d1 = (b / 100) << 1;
            const uint32_t d2 = (b % 100) << 1;
            const uint32_t d3 = (c / 100) << 1;
            const uint32_t d4 = (c % 100) << 1;
            if (value >= 10000000) *buffer++ = lut[d1];
            if (value >= 1000000) *buffer++ = lut[d1 + 1];
            if (value >= 100000) *buffer++ = lut[d2];
            *buffer++ = lut[d2 + 1];
            *buffer++ = lut[d3];
            *buffer++ = lut[d3 + 1];
            *buffer++ = lut[d4];
            *buffer++ = lut[d4 + 1];
        }
        *buffer++ = '\0';
        return buffer;
    }

    // The eight digits of w < 10^8 (leading zeros included) as the 16-bit
    // lanes a..h.
    static __m128i convert8Digits(uint32_t w) {
        const __m128i kDiv10000Vector = _mm_set1_epi32(static_cast<int>(3518437209u));
        const __m128i k10000Vector = _mm_set1_epi32(10000);
        const __m128i kDivPowersVector =
            _mm_setr_epi16(8389, 5243, 13108, static_cast<short>(32768), 8389, 5243, 13108, static_cast<short>(32768));
        const __m128i kShiftPowersVector =
            _mm_setr_epi16(128, 2048, 8192, static_cast<short>(32768), 128, 2048, 8192, static_cast<short>(32768));
        const __m128i k10Vector = _mm_set1_epi16(10);

        // abcd = w / 10000 (w * 3518437209 >> 45), efgh = w - abcd * 10000
        const __m128i abcdefgh = _mm_cvtsi32_si128(static_cast<int>(w));
        const __m128i abcd = _mm_srli_epi64(_mm_mul_epu32(abcdefgh, kDiv10000Vector), 45);
        const __m128i efgh = _mm_sub_epi32(abcdefgh, _mm_mul_epu32(abcd, k10000Vector));
        // lanes [4*abcd x4, 4*efgh x4]
        const __m128i v1 = _mm_slli_epi64(_mm_unpacklo_epi16(abcd, efgh), 2);
        const __m128i v2a = _mm_unpacklo_epi16(v1, v1);
        const __m128i v2 = _mm_unpacklo_epi32(v2a, v2a);
        // lanes [a, ab, abc, abcd, e, ef, efg, efgh]
        const __m128i v4 = _mm_mulhi_epu16(_mm_mulhi_epu16(v2, kDivPowersVector), kShiftPowersVector);
        // lanes [0, a0, ab0, abc0, 0, e0, ef0, efg0] subtracted leave single digits
        const __m128i v6 = _mm_slli_epi64(_mm_mullo_epi16(v4, k10Vector), 16);
        return _mm_sub_epi16(v4, v6);
    }

    // Drops `count` leading bytes (0 to 7 for a value of 9 to 16 digits).
    static __m128i shiftDigits(__m128i a, unsigned count) {
        switch (count) {
        case 0:
            return a;
        case 1:
            return _mm_srli_si128(a, 1);
        case 2:
            return _mm_srli_si128(a, 2);
        case 3:
            return _mm_srli_si128(a, 3);
        case 4:
            return _mm_srli_si128(a, 4);
        case 5:
            return _mm_srli_si128(a, 5);
        case 6:
            return _mm_srli_si128(a, 6);
        case 7:
            return _mm_srli_si128(a, 7);
        default:
            return _mm_srli_si128(a, 8);
        }
    }
};

#endif
