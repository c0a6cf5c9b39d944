// The vector banded extension against its scalar reference: every result
// field and the whole path must agree, on rows that cross the kernel's
// sixteen- and eight-cell vectors and the band's edges, long gaps in either
// sequence, codes past the matrix, z-drops and both flags; and on scores that
// move the 16-bit lanes' base, leave their range and go on in 32-bit lanes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "AlignmentTestData.h"
#include "BandedExtension.h"

using namespace aligntest;

namespace {
typedef std::vector<uint8_t> Codes;

// match 2, mismatch -3, code 4 (N) -1 against everything
std::vector<int8_t> nucleotideLike() {
    std::vector<int8_t> mat(25);
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            mat[a * 5 + b] = (a == 4 || b == 4) ? -1 : (a == b ? 2 : -3);
    return mat;
}

// match, mismatch and N scores of a five-code matrix
std::vector<int8_t> scaled(int match, int mismatch, int n) {
    std::vector<int8_t> mat(25);
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            mat[a * 5 + b] = (int8_t)((a == 4 || b == 4) ? n : (a == b ? match : mismatch));
    return mat;
}

// a repeat of period `period` over codes 0-3, `copies` times
Codes tandem(std::mt19937 &rng, int period, int copies) {
    const Codes unit = randomCodes(rng, period, 4);
    Codes s;
    for (int k = 0; k < copies; ++k)
        s.insert(s.end(), unit.begin(), unit.end());
    return s;
}

std::vector<int8_t> randomMatrix(std::mt19937 &rng, int m) {
    std::vector<int8_t> mat((size_t)m * m);
    std::uniform_int_distribution<int> d(-6, 6);
    for (auto &v : mat)
        v = (int8_t)d(rng);
    for (int a = 0; a < m; ++a)
        mat[(size_t)a * m + a] = (int8_t)(4 + a % 3);
    return mat;
}

// in a copy of s, a run of n fresh codes inserted at pos (a long gap on one side)
Codes insertRun(std::mt19937 &rng, Codes s, size_t pos, int n, int letters) {
    Codes run = randomCodes(rng, n, letters);
    s.insert(s.begin() + (long)std::min(pos, s.size()), run.begin(), run.end());
    return s;
}

std::string describe(const ksw_extz_t &ez) {
    std::string s = std::to_string(ez.max) + " q" + std::to_string(ez.max_q) + " t" + std::to_string(ez.max_t) +
                    " end" + std::to_string(ez.score) + " z" + std::to_string(ez.zdropped) + " cigar";
    for (int k = 0; k < ez.n_cigar; ++k)
        s += " " + std::to_string(ez.cigar[k] >> 4) + "MID"[ez.cigar[k] & 0xf];
    return s;
}

struct Case {
    const char *name;
    Codes query, target;
    std::vector<int8_t> mat;
    int m, q, e, w, zdrop;
};

void expectSame(const Case &c) {
    for (int flag : {KSW_EZ_EXTZ_ONLY, KSW_EZ_EXTZ_ONLY | KSW_EZ_SCORE_ONLY}) {
        ksw_extz_t fast, ref;
        ksw_extz2_sse(nullptr, (int)c.query.size(), c.query.data(), (int)c.target.size(), c.target.data(),
                      (int8_t)c.m, c.mat.data(), (int8_t)c.q, (int8_t)c.e, c.w, c.zdrop, flag, &fast);
        ksw_extz2_reference(nullptr, (int)c.query.size(), c.query.data(), (int)c.target.size(), c.target.data(),
                            (int8_t)c.m, c.mat.data(), (int8_t)c.q, (int8_t)c.e, c.w, c.zdrop, flag, &ref);
        EXPECT_EQ(describe(fast), describe(ref))
            << c.name << " flag " << flag << " lengths " << c.query.size() << "/" << c.target.size() << " w " << c.w;
        free(fast.cigar);
        free(ref.cigar);
    }
}
} // namespace

TEST(BandedExtensionKernel, FixedCasesMatchReference) {
    std::mt19937 rng(65);
    const auto nt = nucleotideLike();
    const Codes base = randomCodes(rng, 300, 4);
    const Codes copy = mutate(rng, base, 0.05, 0.01, 4);
    Codes withN = base;
    for (size_t k = 100; k < 130; ++k)
        withN[k] = 4;
    Codes wild = base; // bytes past the matrix read as its last code
    for (size_t k = 0; k < wild.size(); k += 7)
        wild[k] = (uint8_t)(5 + k % 200);
    const std::vector<Case> cases = {
        {"one letter each", {1}, {1}, nt, 5, 5, 2, 64, 40},
        {"one letter, mismatch", {1}, {2}, nt, 5, 5, 2, 64, 40},
        {"identical", base, base, nt, 5, 5, 2, 64, 40},
        {"mutated copy", base, copy, nt, 5, 5, 2, 64, 40},
        {"unrelated", base, randomCodes(rng, 280, 4), nt, 5, 5, 2, 64, 40},
        {"query gap of 20 (crosses vectors)", insertRun(rng, base, 150, 20, 4), base, nt, 5, 5, 2, 64, 40},
        {"target gap of 20 (long vertical gap)", base, insertRun(rng, base, 150, 20, 4), nt, 5, 5, 2, 64, -1},
        {"target gap wider than the band", base, insertRun(rng, base, 80, 70, 4), nt, 5, 5, 2, 64, -1},
        {"query gap at the band edge", insertRun(rng, base, 60, 64, 4), base, nt, 5, 5, 2, 64, -1},
        {"run of N", withN, base, nt, 5, 5, 2, 64, 40},
        {"codes past the matrix", wild, base, nt, 5, 5, 2, 64, 40},
        {"band of 0", base, copy, nt, 5, 5, 2, 0, -1},
        {"band of 1", copy, base, nt, 5, 5, 2, 1, -1},
        {"band of 7", copy, base, nt, 5, 5, 2, 7, 40},
        {"band of 8", copy, base, nt, 5, 5, 2, 8, 40},
        {"band of 9", copy, base, nt, 5, 5, 2, 9, 40},
        {"whole matrix (w < 0)", copy, insertRun(rng, base, 10, 30, 4), nt, 5, 5, 2, -1, -1},
        {"query shorter than the band", Codes(base.begin(), base.begin() + 23), base, nt, 5, 5, 2, 64, -1},
        {"target shorter than the band", base, Codes(base.begin(), base.begin() + 17), nt, 5, 5, 2, 64, -1},
        {"free gap open", copy, base, nt, 5, 0, 1, 64, 40},
        {"free gaps", copy, base, nt, 5, 0, 0, 64, 40},
        {"gap costs 7 and 1", copy, base, nt, 5, 7, 1, 64, 40},
        {"zdrop 0", copy, base, nt, 5, 5, 2, 64, 0},
        {"negative gap open (scalar fallback)", copy, base, nt, 5, -1, 2, 64, 40},
        {"16 codes", randomCodes(rng, 200, 16), randomCodes(rng, 210, 16), randomMatrix(rng, 16), 16, 4, 1, 64, 60},
        {"17 codes (scalar fallback)", randomCodes(rng, 90, 17), randomCodes(rng, 95, 17), randomMatrix(rng, 17), 17, 4,
         1, 64, 60},
    };
    for (const Case &c : cases)
        expectSame(c);
}

// Every length from 1 to 40 on both sides against bands of 0 to 17: the row
// ends fall on every lane of the kernel's vectors.
TEST(BandedExtensionKernel, EveryLaneOfTheRowEnds) {
    std::mt19937 rng(7);
    const auto nt = nucleotideLike();
    for (int ql = 1; ql <= 40; ++ql)
        for (int w : {0, 1, 3, 7, 8, 9, 16, 17}) {
            const Codes q = randomCodes(rng, ql, 5);
            const int tl = 1 + (int)(rng() % 45);
            const Codes t = rng() % 2 ? mutate(rng, q, 0.1, 0.1, 5) : randomCodes(rng, tl, 5);
            expectSame({"lengths", q, t, nt, 5, 5, 2, w, (int)(rng() % 3) * 30 - 1});
        }
}

TEST(BandedExtensionKernel, RandomPairsMatchReference) {
    std::mt19937 rng(2026);
    for (int it = 0; it < 300; ++it) {
        const auto mat = it % 3 ? nucleotideLike() : randomMatrix(rng, 5);
        const int letters = 5;
        const Codes q = randomCodes(rng, 1 + (int)(rng() % 700), letters);
        Codes t = it % 5 == 0 ? randomCodes(rng, 1 + (int)(rng() % 700), letters) : mutate(rng, q, 0.12, 0.03, letters);
        if (it % 7 == 0) t = insertRun(rng, t, rng() % (t.size() + 1), 1 + (int)(rng() % 90), letters);
        const int w = std::vector<int>{64, 64, 5, 12, 31, 100}[it % 6];
        const int zdrop = std::vector<int>{40, -1, 100, 10}[it % 4];
        expectSame({"random", q, t, mat, 5, (int)(rng() % 8), 1 + (int)(rng() % 3), w, zdrop});
    }
}

// Scores that 16 bits hold only with a moving base, or not at all: long
// high-identity extensions at high match scores (the best grows past 32767),
// falls deep below zero without a z-drop, and whole-matrix bands whose
// leading gaps and row spreads leave the range part way, where the 32-bit
// rows take over from the row before.
TEST(BandedExtensionKernel, ScoresBeyondSixteenBitsMatchReference) {
    std::mt19937 rng(16);
    const Codes base = randomCodes(rng, 3000, 4);
    const Codes close = mutate(rng, base, 0.02, 0.002, 4);
    const Codes shortBase(base.begin(), base.begin() + 300);
    const Codes shortCopy = mutate(rng, shortBase, 0.05, 0.01, 4);
    Codes withN = close;
    for (size_t k = 1000; k < 1040; ++k)
        withN[k] = 4;
    const Codes repeat = tandem(rng, 7, 300), repeatCopy = mutate(rng, repeat, 0.03, 0.01, 4);
    const Codes tall(base.begin(), base.begin() + 640);
    const Codes mid(base.begin(), base.begin() + 500), midCopy = mutate(rng, mid, 0.05, 0.01, 4);
    const Codes midSubstituted = mutate(rng, mid, 0.05, 0.0, 4); // of the same length
    const std::vector<Case> cases = {
        {"match 2 over 3000 rows", base, close, nucleotideLike(), 5, 5, 2, 64, 40},
        {"match 60, the base moves up", base, close, scaled(60, -90, -1), 5, 5, 2, 64, 400},
        {"match 127, no z-drop", base, close, scaled(127, -128, -1), 5, 10, 3, 64, -1},
        {"run of N at match 100", withN, base, scaled(100, -100, -1), 5, 20, 5, 64, -1},
        {"repeats at match 100 (ties)", repeat, repeatCopy, scaled(100, -110, -1), 5, 30, 10, 64, -1},
        {"unrelated, the base moves down", base, randomCodes(rng, 3000, 4), scaled(5, -100, -1), 5, 50, 20, 64, -1},
        {"unrelated, mismatch and gap costs near -128", shortBase, randomCodes(rng, 300, 4), scaled(127, -128, -128), 5,
         127, 127, 64, -1},
        {"leading gaps too deep from row -1", shortBase, shortCopy, nucleotideLike(), 5, 127, 127, -1, -1},
        {"leading gaps leave the range part way", shortBase, tall, nucleotideLike(), 5, 100, 100, -1, -1},
        {"row spread leaves the range (whole matrix)", mid, midCopy, scaled(110, -20, -1), 5, 1, 1, -1, -1},
        {"whole matrix, band corner at the switch", Codes(base.begin(), base.begin() + 250), tall, scaled(120, -60, -1),
         5, 60, 90, -1, -1},
        {"end cell on the band's upper corner", mid, Codes(midSubstituted.begin(), midSubstituted.begin() + 436),
         scaled(100, -100, -1), 5, 30, 10, 64, -1},
        {"end cell on the band's lower corner", mid, insertRun(rng, midSubstituted, 250, 64, 4), scaled(100, -100, -1),
         5, 30, 10, 64, -1},
        {"z-drop after the base moved", close, insertRun(rng, base, 2000, 900, 4), scaled(80, -100, -1), 5, 40, 8, 64,
         2000},
    };
    for (const Case &c : cases)
        expectSame(c);
}

// Random pairs at scores where the rows cross the 16-bit range at every
// offset: high match scores, heavy gap costs, bands from 0 to the whole
// matrix, z-drop or none.
TEST(BandedExtensionKernel, RandomPairsAcrossLaneWidthsMatchReference) {
    std::mt19937 rng(3276);
    for (int it = 0; it < 120; ++it) {
        const int match = 40 + (int)(rng() % 88);
        const auto mat = scaled(match, -(int)(rng() % 129), -(int)(rng() % 60));
        const Codes q = it % 4 == 0 ? tandem(rng, 1 + (int)(rng() % 12), 20 + (int)(rng() % 40))
                                    : randomCodes(rng, 50 + (int)(rng() % 400), 5);
        Codes t = it % 5 == 0 ? randomCodes(rng, 50 + (int)(rng() % 400), 5) : mutate(rng, q, 0.05, 0.02, 5);
        if (it % 3 == 0) t = insertRun(rng, t, rng() % (t.size() + 1), 1 + (int)(rng() % 150), 5);
        const int w = std::vector<int>{64, -1, 0, 15, -1, 300}[it % 6];
        const int zdrop = std::vector<int>{-1, 5000, 300, -1}[it % 4];
        expectSame({"wide random", q, t, mat, 5, (int)(rng() % 128), (int)(rng() % 128), w, zdrop});
    }
}

// Gap costs 100 + 100k over the whole matrix: the leading query gaps of row
// -1 leave the 16-bit range from a query of 325 on, and the cells of these
// pairs from row 312, so these lengths put the switch to 32-bit lanes on row
// -1, on one of the last rows, or after the last.
TEST(BandedExtensionKernel, LengthsAtTheSwitchMatchReference) {
    std::mt19937 rng(324);
    const Codes base = randomCodes(rng, 330, 4);
    const Codes copy = mutate(rng, base, 0.03, 0.01, 4);
    for (int ql = 322; ql <= 327; ++ql)
        for (int tl = 309; tl <= 315; ++tl) {
            const Codes q(base.begin(), base.begin() + ql);
            const Codes t(copy.begin(), copy.begin() + std::min<size_t>(tl, copy.size()));
            expectSame({"at the switch", q, t, scaled(110, -120, -1), 5, 100, 100, -1, -1});
        }
}
