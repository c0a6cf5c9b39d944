// Per-hit quantities of the result conversion: counts from run-length and
// plain backtraces, estimates without one, identities counted on the aligned
// letters, frames, mapping quality, CIGAR forms and positive columns.
#include "result/HitCounts.h"

#include "NucleotideMatrix.h"
#include "SubstitutionMatrix.h"
#include "TranslateNucl.h"
#include "embedded_data.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace {
Matcher::result_t hit(const char *backtrace, float seqId, int qs, int qe, int ds, int de, int alnLength = 0) {
    return Matcher::result_t(1, 50, 1.0f, 1.0f, seqId, 1e-5, alnLength, qs, qe, 100, ds, de, 100, backtrace);
}

struct CountCase {
    const char *name;
    Matcher::result_t r;
    unsigned int alnLength, gapOpen, identical, mismatch, inserted, deleted;
};

TEST(HitCounts, CountsEachCase) {
    const CountCase cases[] = {
        {"run_length", hit("3M1I2D4M", 0.5f, 0, 7, 0, 8), 10, 2, 5, 2, 1, 2},
        {"plain_form_counts_every_letter", hit("MMMIDDMMMM", 0.5f, 0, 7, 0, 8), 10, 3, 5, 2, 1, 2},
        {"long_gap_is_one_opening", hit("5M20I5M", 1.0f, 0, 29, 0, 9), 30, 1, 30, 0, 20, 0},
        // identity not measured on the backtrace: identical > matched
        {"negative_mismatch_reported_as_zero", hit("2M8I", 1.0f, 0, 9, 0, 1), 10, 1, 10, 0, 8, 0},
        // without a backtrace: stored length, shorter span times non-identity
        {"estimate_without_backtrace", hit("", 0.75f, 0, 40, 10, 30, 41), 41, 0, 0, 5, 0, 0},
        {"score_only_starts_read_as_zero", hit("", 0.5f, -1, 9, -1, 19, 10), 10, 0, 0, 5, 0, 0},
    };
    for (const CountCase &c : cases) {
        const HitCounts h = countHit(c.r);
        EXPECT_EQ(h.alnLength, c.alnLength) << c.name;
        EXPECT_EQ(h.gapOpen, c.gapOpen) << c.name;
        EXPECT_EQ(h.identical, c.identical) << c.name;
        EXPECT_EQ(h.mismatch, c.mismatch) << c.name;
        EXPECT_EQ(h.inserted, c.inserted) << c.name;
        EXPECT_EQ(h.deleted, c.deleted) << c.name;
        EXPECT_FALSE(h.counted) << c.name;
        EXPECT_FLOAT_EQ(h.identity, c.r.seqId) << c.name;
    }
}

TEST(HitCounts, WholeCodonRuns) {
    // --search-type 4 writes every run as whole codons; a run of another
    // length (each letter of a plain backtrace is a run of one) is walked
    // by nucleotides
    EXPECT_TRUE(countHit(hit("9M3I6D", 1.0f, 0, 11, 0, 14)).wholeCodons);
    EXPECT_FALSE(countHit(hit("MMM", 1.0f, 0, 2, 0, 2)).wholeCodons);
    EXPECT_FALSE(countHit(hit("9M1I6D", 1.0f, 0, 9, 0, 14)).wholeCodons);
    EXPECT_FALSE(countHit(hit("", 1.0f, 0, 8, 0, 8, 9)).wholeCodons);
}

std::string matrixText(const char *name, const unsigned char *text, unsigned int len) {
    return std::string(name) + ":" + std::string(reinterpret_cast<const char *>(text), len);
}

const NucleotideMatrix &nucleotides() {
    static std::unique_ptr<NucleotideMatrix> m(
        new NucleotideMatrix(matrixText("nucleotide.out", nucleotide_out, nucleotide_out_len).c_str(), 1.0f, 0.0f));
    return *m;
}

const SubstitutionMatrix &aminoAcids() {
    static std::unique_ptr<SubstitutionMatrix> m(
        new SubstitutionMatrix(matrixText("blosum62.out", blosum62_out, blosum62_out_len).c_str(), 2.0f, 0.0f));
    return *m;
}

// What each kind of pair compares, one row per case: the letters of both
// sides, where and how each is read, and the counts the aligner's rule gives.
struct IdentityCase {
    const char *name;
    const char *backtrace;
    int qs, qe, ds, de;
    const char *query, *target;
    bool protein;                   // amino-acid codes (with translation) instead of nucleotides
    bool queryCodons, targetCodons; // the side is read as codons
    bool wrapped, codons;
    unsigned int identical, mismatch;
    float identity;
};

TEST(HitCounts, CountsIdentitiesOnTheAlignedLetters) {
    const std::string hundredA(100, 'A');
    const std::string thirtyOfHundred = std::string(29, 'A') + std::string(71, 'C');
    const IdentityCase cases[] = {
        {"forward_mismatches", "10M", 0, 9, 0, 9, "ACGTACGTAA", "ACGAACGTTA", false, false, false, false, false, 8, 2,
         0.8f},
        {"gaps_consume_one_side", "3M2I3M", 0, 7, 0, 5, "ACGTTACG", "ACGACG", false, false, false, false, false, 6, 0,
         0.75f},
        {"deletion_steps_the_target", "2M3D2M", 0, 3, 0, 6, "ACGT", "ACTTTGT", false, false, false, false, false, 4, 0,
         0.571f},
        // qstart > qend: the query runs backwards on its reverse complement
        // (TTGCA read from 4 down to 0 is TGCAA)
        {"reverse_query", "5M", 4, 0, 0, 4, "TTGCA", "TGCAT", false, false, false, false, false, 4, 1, 0.8f},
        {"reverse_query_with_gap", "2M1I2M", 4, 0, 0, 3, "TTGCA", "TGAA", false, false, false, false, false, 4, 0,
         0.8f},
        // ambiguity letters are the base the matrix folds them to (R -> G);
        // reversed, the folded code is complemented, as the aligner does
        // (S -> G -> C, where the complement letter S would give G)
        {"ambiguity_as_folded", "4M", 0, 3, 0, 3, "ACRT", "ACGT", false, false, false, false, false, 4, 0, 1.0f},
        {"reverse_ambiguity_complements_the_code", "3M", 2, 0, 0, 2, "AAS", "CTT", false, false, false, false, false, 3,
         0, 1.0f},
        {"lower_case_is_the_same_base", "4M", 0, 3, 0, 3, "acgt", "ACGA", false, false, false, false, false, 3, 1,
         0.75f},
        // a wrapped query reads on into its second copy
        {"wrapped_query", "4M", 4, 7, 0, 3, "ACGTAC", "ACAA", false, false, false, true, false, 3, 1, 0.75f},
        // a nucleotide query against a protein: its codons translated
        {"translated_query", "3M", 0, 8, 0, 2, "ATGAAAGTT", "MKA", true, true, false, false, false, 2, 1, 0.666f},
        {"translated_reverse_query", "3M", 8, 0, 0, 2, "AACTTTCAT", "MKV", true, true, false, false, false, 3, 0, 1.0f},
        // --search-type 4, protein against nucleotides: runs count nucleotides
        {"nucleotide_runs_of_a_protein", "9M", 0, 2, 0, 8, "MKV", "ATGAAGGTA", true, false, true, false, false, 3, 0,
         1.0f},
        // --search-type 4 between nucleotides: codons compared as amino
        // acids, three columns each (AAA/AAG and GTT/GTC are synonymous)
        {"codons_of_two_nucleotide_sides", "9M", 0, 8, 0, 8, "ATGAAAGTT", "ATGAAGGTC", true, true, true, false, true, 9,
         0, 1.0f},
        {"codons_non_synonymous", "6M3I3M", 0, 11, 0, 8, "ATGAAACCCGTT", "ATGGAAGTT", true, true, true, false, true, 6,
         3, 0.5f},
        // identical / alnlen cut to three decimals, exactly
        {"exact_thousandth_is_kept", "100M", 0, 99, 0, 99, hundredA.c_str(), thirtyOfHundred.c_str(), false, false,
         false, false, false, 29, 71, 0.29f},
    };
    const TranslateNucl translate(TranslateNucl::CANONICAL);
    for (const IdentityCase &c : cases) {
        const Matcher::result_t r = hit(c.backtrace, 0.0f, c.qs, c.qe, c.ds, c.de);
        HitCounts h = countHit(r);
        const AlignedSide q = alignedSide(c.query, strlen(c.query), c.qs, c.qe, c.queryCodons, c.wrapped);
        const AlignedSide t = alignedSide(c.target, strlen(c.target), c.ds, c.de, c.targetCodons, false);
        LetterCodes codes;
        codes.matrix = c.protein ? static_cast<const BaseMatrix *>(&aminoAcids()) : &nucleotides();
        codes.complementCodes = c.protein ? nullptr : nucleotides().complementCodes;
        codes.translateNucl = &translate;
        countIdentities(r, q, t, codes, c.codons, h);
        EXPECT_TRUE(h.counted) << c.name;
        EXPECT_EQ(h.identical, c.identical) << c.name;
        EXPECT_EQ(h.mismatch, c.mismatch) << c.name;
        EXPECT_FLOAT_EQ(h.identity, c.identity) << c.name;
    }
}

struct ModeCase {
    const char *name;
    unsigned int identical, columns;
    size_t queryLength, targetLength;
    float stored, identity;
};

TEST(HitCounts, IdentityOverTheLengthTheStoredOneWasDividedBy) {
    const ModeCase cases[] = {
        // 49 identical in 142 columns of a 141 and a 136 long sequence
        {"alignment_length", 49, 142, 141, 136, 0.345f, 0.345f},
        {"shorter_sequence", 49, 142, 141, 136, 0.360f, 0.360f},
        {"longer_sequence", 49, 142, 136, 141, 0.347f, 0.347f},
        // the stored quotient a thousandth low: the count's exact value
        {"thousandth_off", 29, 100, 120, 130, 0.289f, 0.290f},
        {"thousandth_off_shorter", 290, 1200, 1000, 1100, 0.289f, 0.290f},
        // an exact match wins over the alignment's length a thousandth off
        {"exact_before_near", 350, 1001, 1000, 1200, 0.350f, 0.350f},
        // no length gives the stored one: the alignment's columns
        {"none_matches", 8, 10, 10, 10, 0.0f, 0.8f},
        {"identical_pair", 100, 100, 100, 100, 1.0f, 1.0f},
        {"no_columns", 0, 0, 10, 10, 0.5f, 0.5f},
    };
    for (const ModeCase &c : cases) {
        EXPECT_FLOAT_EQ(modeIdentity(c.identical, c.columns, c.queryLength, c.targetLength, c.stored), c.identity)
            << c.name;
    }
}

TEST(HitCounts, CountedIdentityKeepsTheStoredMode) {
    // 10 columns, 8 identical, of a 16 and a 12 long sequence: stored as
    // 8 / 12 under --seq-id-mode 1, 8 / 16 under 2
    const std::string query = "ACGTACGTAAGGCCTT";
    const std::string target = "ACGAACGTTATT";
    const TranslateNucl translate(TranslateNucl::CANONICAL);
    LetterCodes codes;
    codes.matrix = &nucleotides();
    codes.complementCodes = nucleotides().complementCodes;
    codes.translateNucl = &translate;
    for (const float stored : {0.8f, 0.666f, 0.5f}) {
        Matcher::result_t r = hit("10M", stored, 0, 9, 0, 9);
        HitCounts h = countHit(r);
        countIdentities(r, alignedSide(query.c_str(), query.size(), 0, 9, false, false),
                        alignedSide(target.c_str(), target.size(), 0, 9, false, false), codes, false, h);
        EXPECT_EQ(h.identical, 8u);
        EXPECT_FLOAT_EQ(h.identity, stored);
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
