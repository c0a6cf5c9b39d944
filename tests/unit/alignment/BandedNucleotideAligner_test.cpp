// The banded extension against a full-matrix extension DP, and the nucleotide
// aligner's segment and extension paths on fixed and mutated pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "AlignmentTestData.h"
#include "BandedExtension.h"
#include "BandedNucleotideAligner.h"
#include "EvalueComputation.h"
#include "NucleotideMatrix.h"
#include "Sequence.h"

using namespace aligntest;

namespace {
NucleotideMatrix &nucleotides() {
    static std::unique_ptr<NucleotideMatrix> m(new NucleotideMatrix(
        serializedMatrix("nucleotide.out", nucleotide_out, nucleotide_out_len).c_str(), 1.0f, 0.0f));
    return *m;
}

std::vector<int8_t> nucleotideCodes() {
    return byteMatrix(nucleotides());
}

// Best extension score over all cells, full matrices, gap k costs q + k e.
int32_t fullExtension(const std::vector<uint8_t> &qs, const std::vector<uint8_t> &ts, const int8_t *mat, int q, int e,
                      int &bi, int &bj) {
    const int n = (int)ts.size(), m = (int)qs.size();
    const int32_t NEG = INT32_MIN / 4;
    std::vector<std::vector<int32_t>> H(n + 1, std::vector<int32_t>(m + 1, NEG)), E = H, F = H;
    H[0][0] = 0;
    int32_t best = 0;
    bi = bj = -1;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= m; ++j) {
            if (i == 0 && j == 0) continue;
            if (i > 0) E[i][j] = std::max(H[i - 1][j] - q - e, E[i - 1][j] - e);
            if (j > 0) F[i][j] = std::max(H[i][j - 1] - q - e, F[i][j - 1] - e);
            int32_t h = std::max(E[i][j], F[i][j]);
            if (i > 0 && j > 0) h = std::max(h, H[i - 1][j - 1] + mat[ts[i - 1] * 5 + qs[j - 1]]);
            H[i][j] = h;
            if (i > 0 && j > 0 && h > best) {
                best = h;
                bi = i - 1;
                bj = j - 1;
            }
        }
    return best;
}

int32_t scoreCigar(const ksw_extz_t &ez, const std::vector<uint8_t> &qs, const std::vector<uint8_t> &ts,
                   const int8_t *mat, int q, int e, int &qi, int &ti) {
    int32_t s = 0;
    qi = 0;
    ti = 0;
    for (int k = 0; k < ez.n_cigar; ++k) {
        const uint32_t op = ez.cigar[k] & 0xf, len = ez.cigar[k] >> 4;
        if (op == 0) {
            for (uint32_t l = 0; l < len; ++l)
                s += mat[ts[ti++] * 5 + qs[qi++]];
        } else {
            s -= q + (int32_t)len * e;
            (op == 1 ? qi : ti) += (int)len;
        }
    }
    return s;
}
} // namespace

TEST(BandedExtension, MatchesFullMatrixExtension) {
    auto mat = nucleotideCodes();
    std::mt19937 rng(21);
    for (int it = 0; it < 400; ++it) {
        auto q = randomCodes(rng, 5 + it % 120, 4);
        auto t = (it % 4 == 0) ? randomCodes(rng, 5 + it % 90, 4) : mutate(rng, q, 0.15, 0.04, 4);
        int bi, bj;
        const int32_t ref = fullExtension(q, t, mat.data(), 5, 2, bi, bj);
        ksw_extz_t ez;
        ksw_extz2_sse(nullptr, (int)q.size(), q.data(), (int)t.size(), t.data(), 5, mat.data(), 5, 2, 1000, -1, 0x40,
                      &ez);
        ASSERT_EQ((int32_t)ez.max, ref);
        if (ref > 0) {
            EXPECT_EQ(ez.max_t, bi);
            EXPECT_EQ(ez.max_q, bj);
            int qi, ti;
            EXPECT_EQ(scoreCigar(ez, q, t, mat.data(), 5, 2, qi, ti), ref);
            EXPECT_EQ(qi, ez.max_q + 1);
            EXPECT_EQ(ti, ez.max_t + 1);
        } else {
            EXPECT_EQ(ez.max_q, -1);
        }
        free(ez.cigar);
    }
}

TEST(BandedExtension, ZdropStopsADivergedTail) {
    auto mat = nucleotideCodes();
    std::mt19937 rng(5);
    auto q = randomCodes(rng, 400, 4);
    auto t = q;
    auto junk = randomCodes(rng, 300, 4);
    std::copy(junk.begin(), junk.end(), t.begin() + 100);
    ksw_extz_t ez;
    ksw_extz2_sse(nullptr, (int)q.size(), q.data(), (int)t.size(), t.data(), 5, mat.data(), 5, 2, 64, 40, 0x41, &ez);
    EXPECT_EQ(ez.zdropped, 1);
    // the shared prefix ends at 99; chance matches may carry it a few columns on
    EXPECT_GE(ez.max_q, 99);
    EXPECT_LT(ez.max_q, 130);
    EXPECT_LT(std::abs(ez.max_t - ez.max_q), 10);
}

namespace {
struct NuclFixture {
    EvalueComputation evaluer{1000000, &nucleotides(), 7, 1}; // built-in row, no simulation
    Sequence qs{100000, 1, &nucleotides(), 0, false, false};
    Sequence ts{100000, 1, &nucleotides(), 0, false, false};
    BandedNucleotideAligner aligner{&nucleotides(), 1000, 5, 2, 40};
    s_align run(const std::string &q, const std::string &t, int diag, bool rev, std::string &bt) {
        qs.mapSequence(0, 1, q.c_str(), (unsigned int)q.size());
        ts.mapSequence(1, 2, t.c_str(), (unsigned int)t.size());
        aligner.initQuery(&qs);
        return aligner.align(&ts, diag, rev, bt, &evaluer, false);
    }
};
std::string letters(const std::vector<uint8_t> &c) {
    std::string s;
    for (auto x : c)
        s.push_back("ACGT"[x]);
    return s;
}
std::string revComp(const std::string &s) {
    std::string r(s.rbegin(), s.rend());
    for (auto &c : r)
        c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : 'C';
    return r;
}
} // namespace

TEST(BandedNucleotideAligner, IdenticalPairIsOneSegment) {
    NuclFixture f;
    std::string bt;
    std::mt19937 rng(1);
    const std::string s = letters(randomCodes(rng, 200, 4));
    s_align r = f.run(s, s, 0, false, bt);
    EXPECT_EQ(bt, std::string(200, 'M'));
    EXPECT_EQ(r.identicalCount, 200);
    EXPECT_FLOAT_EQ(r.qCov, 1.0f);
    EXPECT_FLOAT_EQ(r.tCov, 1.0f);
    delete[] r.cigar;
}

TEST(BandedNucleotideAligner, MutatedPairsGiveValidPaths) {
    NuclFixture f;
    std::mt19937 rng(2);
    for (int it = 0; it < 200; ++it) {
        auto qc = randomCodes(rng, 100 + it, 4);
        auto tc = mutate(rng, qc, 0.1, 0.02, 4);
        const std::string q = letters(qc);
        const std::string t = (it % 2) ? letters(tc) : revComp(letters(tc));
        std::string bt;
        s_align r = f.run(q, t, 0, it % 2 == 0, bt);
        // walk the path on the chosen strand and count identities
        const std::string qq = (it % 2) ? q : revComp(q);
        int qi = r.qStartPos, ti = r.dbStartPos, ids = 0;
        for (char c : bt) {
            if (c == 'M')
                ids += qq[qi++] == t[ti++];
            else if (c == 'I')
                ++qi;
            else
                ++ti;
        }
        EXPECT_EQ(qi - 1, r.qEndPos);
        EXPECT_EQ(ti - 1, r.dbEndPos);
        EXPECT_EQ(ids, r.identicalCount);
        EXPECT_GT(r.score, 100u);
        delete[] r.cigar;
    }
}

// Pairs of equal length whose diagonal-0 segment spans both: scattered
// substitutions keep it as the alignment, one run of M; a 2-letter insertion
// and, 300 letters on, a 2-letter deletion put the middle two diagonals off,
// and the diagonal's run crosses it (the flanks outweigh its chance score)
// but falls far deeper than the z-drop there: the extension aligns the pair
// with the two gaps instead, on either strand.
TEST(BandedNucleotideAligner, WholeLengthSegmentIsTheAlignmentOnlyWithoutADeepFall) {
    struct Case {
        const char *name;
        bool shifted;
        bool reverse;
    } cases[] = {{"substitutions", false, false}, {"shifted", true, false}, {"shifted, reverse", true, true}};
    std::mt19937 rng(8);
    const std::string a = letters(randomCodes(rng, 500, 4)), b = letters(randomCodes(rng, 300, 4));
    const std::string c = letters(randomCodes(rng, 500, 4));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::string ref = a + b + c, mut = ref;
        int mismatches = 0;
        if (k.shifted) {
            ref = a + b + "GT" + c;
            mut = a + "CA" + b + c;
        } else {
            for (size_t i = 25; i + 25 < mut.size(); i += 50, ++mismatches) {
                mut[i] = mut[i] == 'A' ? 'C' : 'A';
            }
        }
        NuclFixture f;
        std::string bt;
        s_align r = f.run(k.reverse ? revComp(mut) : mut, ref, 0, k.reverse, bt);
        const int L = (int)ref.size();
        EXPECT_EQ(r.qStartPos, 0);
        EXPECT_EQ(r.dbStartPos, 0);
        EXPECT_EQ(r.qEndPos, L - 1);
        EXPECT_EQ(r.dbEndPos, L - 1);
        if (k.shifted) {
            EXPECT_EQ(std::count(bt.begin(), bt.end(), 'I'), 2);
            EXPECT_EQ(std::count(bt.begin(), bt.end(), 'D'), 2);
            EXPECT_NE(bt.find("II"), std::string::npos);
            EXPECT_NE(bt.find("DD"), std::string::npos);
            EXPECT_EQ(r.identicalCount, L - 2);
            EXPECT_EQ(r.score, (uint32_t)((L - 2) * 2 - 2 * (5 + 2 * 2)));
        } else {
            EXPECT_EQ(bt, std::string((size_t)L, 'M'));
            EXPECT_EQ(r.cigarLen, 1);
            EXPECT_EQ(r.identicalCount, L - mismatches);
            EXPECT_EQ(r.score, (uint32_t)((L - mismatches) * 2 - 3 * mismatches));
        }
        delete[] r.cigar;
    }
}

TEST(BandedNucleotideAligner, NoPositiveSegmentExtendsFromTheStart) {
    NuclFixture f;
    std::string bt;
    s_align r = f.run("AAAAAAAAAA", "CCCCCCCCCC", 0, false, bt);
    EXPECT_EQ(r.qStartPos, 0);
    EXPECT_EQ(r.dbStartPos, 0);
    EXPECT_EQ(r.score, 0u);
    delete[] r.cigar;
}

TEST(BandedNucleotideAligner, DiagonalIsReadModulo65536) {
    NuclFixture f;
    std::mt19937 rng(3);
    auto prefix = randomCodes(rng, 70000, 4);
    auto core = randomCodes(rng, 300, 4);
    const std::string q = letters(core);
    const std::string t = letters(prefix) + q;
    std::string bt;
    // true diagonal -70000 is stored as its low 16 bits
    s_align r = f.run(q, t, (int)(int16_t)(uint16_t)(-70000 & 0xFFFF), false, bt);
    EXPECT_EQ(r.dbStartPos, 70000);
    EXPECT_EQ(r.qStartPos, 0);
    EXPECT_EQ(bt, std::string(300, 'M'));
    delete[] r.cigar;
}

// A known path whose diagonal drifts by more than the band (a deletion of
// 100 target letters in its middle) is extended from both its ends: the
// flanks the path leaves out are aligned, the path is kept as it is, and
// the score is the path's plus the two extensions'. Seeded on the diagonal
// of its start, align() stops where the band ends.
TEST(BandedNucleotideAligner, AlignAroundExtendsAPathFromBothEnds) {
    NuclFixture f;
    std::mt19937 rng(6);
    const std::string left = letters(randomCodes(rng, 400, 4));
    const std::string gap = letters(randomCodes(rng, 100, 4));
    const std::string right = letters(randomCodes(rng, 400, 4));
    const std::string t = letters(randomCodes(rng, 50, 4)) + left + gap + right + letters(randomCodes(rng, 50, 4));
    const std::string q = left + right;
    f.qs.mapSequence(0, 1, q.c_str(), (unsigned int)q.size());
    f.ts.mapSequence(1, 2, t.c_str(), (unsigned int)t.size());
    f.aligner.initQuery(&f.qs);
    // the path covers left[300..] through right[..99]
    const std::string path = std::string(100, 'M') + std::string(100, 'D') + std::string(100, 'M');
    std::string bt;
    s_align r = f.aligner.alignAround(&f.ts, path, 300, 350, bt, &f.evaluer);
    EXPECT_EQ(r.qStartPos, 0);
    EXPECT_EQ(r.dbStartPos, 50);
    EXPECT_EQ(r.qEndPos, 799);
    EXPECT_EQ(r.dbEndPos, 949);
    EXPECT_EQ(bt, std::string(400, 'M') + std::string(100, 'D') + std::string(400, 'M'));
    EXPECT_EQ(r.identicalCount, 800);
    EXPECT_EQ(r.score, (uint32_t)(800 * 2 - (5 + 100 * 2)));
    delete[] r.cigar;
    // a path that leaves the sequences is no alignment
    std::string none;
    s_align off = f.aligner.alignAround(&f.ts, std::string(900, 'M'), 300, 350, none, &f.evaluer);
    EXPECT_EQ(off.score, 0u);
    EXPECT_TRUE(none.empty());
    delete[] off.cigar;
    std::string seeded;
    s_align banded = f.run(q, t, -50, false, seeded);
    EXPECT_LT(banded.qEndPos - banded.qStartPos, 799);
    delete[] banded.cigar;
}
