// Per-hit quantities of the result conversion: counts from run-length and
// plain backtraces, estimates without one, frames, mapping quality, CIGAR
// forms and positive columns.
#include "result/HitCounts.h"

#include "SubstitutionMatrix.h"
#include "embedded_data.h"

#include <gtest/gtest.h>

namespace {
Matcher::result_t hit(const char *backtrace, float seqId, int qs, int qe, int ds, int de, int alnLength = 0) {
    return Matcher::result_t(1, 50, 1.0f, 1.0f, seqId, 1e-5, alnLength, qs, qe, 100, ds, de, 100, backtrace);
}

struct CountCase {
    const char *name;
    Matcher::result_t r;
    unsigned int alnLength, gapOpen, identical, mismatch;
};

TEST(HitCounts, CountsEachCase) {
    const CountCase cases[] = {
        {"run_length", hit("3M1I2D4M", 0.5f, 0, 7, 0, 8), 10, 2, 5, 2},
        {"plain_form_counts_every_letter", hit("MMMIDDMMMM", 0.5f, 0, 7, 0, 8), 10, 3, 5, 2},
        {"long_gap_is_one_opening", hit("5M20I5M", 1.0f, 0, 29, 0, 9), 30, 1, 30, 0},
        // identity not measured on the backtrace: identical > matched
        {"negative_mismatch_reported_as_zero", hit("2M8I", 1.0f, 0, 9, 0, 1), 10, 1, 10, 0},
        // without a backtrace: stored length, shorter span times non-identity
        {"estimate_without_backtrace", hit("", 0.75f, 0, 40, 10, 30, 41), 41, 0, 0, 5},
        {"score_only_starts_read_as_zero", hit("", 0.5f, -1, 9, -1, 19, 10), 10, 0, 0, 5},
    };
    for (const CountCase &c : cases) {
        const HitCounts h = countHit(c.r);
        EXPECT_EQ(h.alnLength, c.alnLength) << c.name;
        EXPECT_EQ(h.gapOpen, c.gapOpen) << c.name;
        EXPECT_EQ(h.identical, c.identical) << c.name;
        EXPECT_EQ(h.mismatch, c.mismatch) << c.name;
    }
}

TEST(HitCounts, ReadingFrames) {
    // forward: ((start - 1) rem 3) + 1, so start 0 is frame 0
    EXPECT_EQ(readingFrame(0, 10, 100), 0);
    EXPECT_EQ(readingFrame(1, 10, 100), 1);
    EXPECT_EQ(readingFrame(2, 10, 100), 2);
    EXPECT_EQ(readingFrame(3, 10, 100), 3);
    EXPECT_EQ(readingFrame(4, 10, 100), 1);
    // reverse: -((len - start) mod 3 + 1)
    EXPECT_EQ(readingFrame(99, 10, 100), -2);
    EXPECT_EQ(readingFrame(98, 10, 100), -3);
    EXPECT_EQ(readingFrame(97, 10, 100), -1);
}

TEST(HitCounts, MappingQualityStaysInRange) {
    const int raw[] = {0, 1, 57, 58, 1000000, -1, -2, -1000000};
    const int want[] = {4, 8, 251, 254, 254, 0, 0, 0};
    for (size_t i = 0; i < sizeof(raw) / sizeof(raw[0]); ++i) {
        EXPECT_EQ(mappingQuality(raw[i]), want[i]) << "raw " << raw[i];
    }
}

TEST(HitCounts, CigarForms) {
    std::string t;
    appendTripledCigar(t, "3M1I2D");
    EXPECT_EQ(t, "9M3I6D");
    t.clear();
    appendTripledCigar(t, "M2X1D");
    EXPECT_EQ(t, "3M3D");
    std::string r;
    appendRunLengthCigar(r, "MMIDDM");
    EXPECT_EQ(r, "2M1I2D1M");
    r.clear();
    appendRunLengthCigar(r, "12M3I");
    EXPECT_EQ(r, "12M3I");
}

TEST(HitCounts, PositiveFractionCountsMatchedPairsOnly) {
    const std::string blosum =
        std::string("blosum62.out:") + std::string(reinterpret_cast<const char *>(blosum62_out), blosum62_out_len);
    SubstitutionMatrix m(blosum.c_str(), 2.0f, 0.0f);
    // The letters are those of the two rows, column by column: W-W
    // positive, W-A negative; gap columns are not counted.
    struct Case {
        const char *backtrace, *queryRow, *targetRow;
        float fraction;
    };
    const Case cases[] = {
        {"MIM", "WWW", "W-A", 0.5f},
        {"DM", "-W", "AW", 1.0f},
        {"II", "WW", "--", 0.0f},
        // rows as qaln and taln show them: a translated or complemented
        // pair is scored as the letters it shows
        {"MMM", "MKV", "MKV", 1.0f},
        {"MDM", "W-W", "WAA", 0.5f},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(positiveFraction(c.backtrace, c.queryRow, c.targetRow, m), c.fraction) << c.backtrace;
    }
}
} // namespace
