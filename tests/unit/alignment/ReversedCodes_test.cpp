// Reversal of a code run, limited to the last code, against a byte-by-byte
// reversal: lengths about the vector widths (16 and 32 bytes) and their
// tails, and codes above the limit.
#include "ReversedCodes.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ReversedCodes, ReversesAndLimitsEveryLength) {
    const int lengths[] = {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 1000, 10007};
    for (int n : lengths) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> in(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // codes 0..6 against the limit 4, and the odd code far above
            in[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 97 == 5 ? 250 : (i * 7 + i / 3) % 7);
        }
        // a guard byte on each side catches a write outside the run
        std::vector<uint8_t> out(static_cast<size_t>(n) + 2, 0xAB);
        reverseCodes(in.data(), n, 4, out.data() + 1);
        EXPECT_EQ(out.front(), 0xAB);
        EXPECT_EQ(out.back(), 0xAB);
        for (int i = 0; i < n; ++i) {
            const uint8_t want = std::min<uint8_t>(in[static_cast<size_t>(i)], 4);
            ASSERT_EQ(out[static_cast<size_t>(n - i)], want) << "at " << i;
        }
    }
}
