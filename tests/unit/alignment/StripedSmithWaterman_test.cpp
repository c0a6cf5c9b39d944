// The striped engine against the scalar reference: scores, end and start
// positions, and paths that are valid and score the forward score, on fixed
// edge cases, random pairs, homologous pairs that overflow 8 and 16 bits, and
// real SCOPe domains; plus the utilities with exact expected values.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "AlignmentTestData.h"
#include "SmithWatermanReference.h"
#include "EvalueComputation.h"
#include "StripedSmithWaterman.h"

using namespace aligntest;

namespace {

struct Engine {
    const int A;
    std::vector<int8_t> mat;
    SmithWaterman sw;
    explicit Engine(size_t maxLen = 70000)
        : A(blosum62().alphabetSize), mat(byteMatrix(blosum62())), sw(maxLen, A, false, 1.0f, 0) {}

    s_align run(const std::vector<uint8_t> &q, const std::vector<uint8_t> &t, int mode, std::string &bt,
                int gapOpen = 11, int gapExtend = 1) {
        sw.initQueryProfile(q.data(), nullptr, (int)q.size(), 0, 0, mat.data(), nullptr);
        return sw.ssw_align(t.data(), nullptr, nullptr, (int)t.size(), bt, (uint8_t)gapOpen, (uint8_t)gapExtend,
                            (uint8_t)mode, 1e300, nullptr, 0, 0.0f, 0.0f, (int)q.size() / 2, 1);
    }
};

int countIdentities(const std::vector<uint8_t> &q, const std::vector<uint8_t> &t, int qs, int ts,
                    const std::string &bt) {
    int ids = 0;
    for (char c : bt) {
        if (c == 'M')
            ids += (q[qs++] == t[ts++]);
        else if (c == 'I')
            ++qs;
        else
            ++ts;
    }
    return ids;
}

// Checks one pair in full against the reference; returns the score.
int64_t checkPair(Engine &e, const std::vector<uint8_t> &q, const std::vector<uint8_t> &t, int gapOpen = 11,
                  int gapExtend = 1) {
    std::string bt;
    s_align r = e.run(q, t, 2, bt, gapOpen, gapExtend);
    ReferenceAlignment ref = SmithWatermanReference::align(q.data(), (int)q.size(), t.data(), (int)t.size(),
                                                           e.mat.data(), e.A, gapOpen, gapExtend, true);
    EXPECT_EQ((int64_t)r.score, ref.score);
    EXPECT_EQ(r.dbEndPos, ref.dbEnd);
    EXPECT_EQ(r.qEndPos, ref.qEnd);
    if (ref.dbEnd < 0) {
        EXPECT_TRUE(bt.empty());
        return ref.score;
    }
    EXPECT_EQ(r.qStartPos, ref.qStart);
    EXPECT_EQ(r.dbStartPos, ref.dbStart);
    EXPECT_EQ(SmithWatermanReference::scorePath(q.data(), t.data(), e.mat.data(), e.A, gapOpen, gapExtend, r.qStartPos,
                                                r.dbStartPos, bt),
              (int64_t)r.score);
    int qSpan = 0, tSpan = 0;
    for (char c : bt) {
        qSpan += (c != 'D');
        tSpan += (c != 'I');
    }
    EXPECT_EQ(qSpan, r.qEndPos - r.qStartPos + 1);
    EXPECT_EQ(tSpan, r.dbEndPos - r.dbStartPos + 1);
    EXPECT_EQ(r.identicalCount, countIdentities(q, t, r.qStartPos, r.dbStartPos, bt));
    delete[] r.cigar;
    return ref.score;
}

} // namespace

TEST(StripedSmithWaterman, EdgeCaseLengthsAgreeWithReference) {
    Engine e;
    std::mt19937 rng(7);
    // one and two segments of both layouts, empty and single residues
    const int lengths[] = {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};
    for (int lq : lengths) {
        for (int lt : lengths) {
            auto q = randomCodes(rng, lq);
            auto t = mutate(rng, q, 0.3, 0.05);
            t.resize(std::min<size_t>(t.size(), (size_t)lt));
            checkPair(e, q, t);
            checkPair(e, q, randomCodes(rng, lt));
        }
    }
}

TEST(StripedSmithWaterman, EmptyTargetAndNoPositivePair) {
    Engine e;
    struct Case {
        std::vector<uint8_t> q, t;
    } cases[] = {
        {{0, 1, 2, 3}, {}},
        // W against D and C against D score negatively in BLOSUM62
        {{18, 18, 18}, {2, 2}},
    };
    for (auto &c : cases) {
        std::string bt;
        s_align r = e.run(c.q, c.t, 2, bt);
        EXPECT_EQ(r.score, 0u);
        EXPECT_EQ(r.dbEndPos, -1);
        EXPECT_EQ(r.qEndPos, 0);
        EXPECT_TRUE(bt.empty());
    }
}

TEST(StripedSmithWaterman, SelfMatchIsOneRunOfMatches) {
    Engine e;
    std::mt19937 rng(3);
    auto q = randomCodes(rng, 120);
    std::string bt;
    s_align r = e.run(q, q, 2, bt);
    EXPECT_EQ(r.qStartPos, 0);
    EXPECT_EQ(r.dbStartPos, 0);
    EXPECT_EQ(r.qEndPos, 119);
    EXPECT_EQ(r.dbEndPos, 119);
    ASSERT_EQ(r.cigarLen, 1);
    EXPECT_EQ(r.cigar[0], (120u << 4) | 0u);
    EXPECT_EQ(bt, std::string(120, 'M'));
    EXPECT_EQ(r.identicalCount, 120);
    delete[] r.cigar;
}

TEST(StripedSmithWaterman, ThousandsOfRandomAndHomologousPairs) {
    Engine e;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> len(20, 400);
    const double rates[] = {0.0, 0.2, 0.5, 0.8};
    int overflow8 = 0;
    for (int i = 0; i < 2400; ++i) {
        auto q = randomCodes(rng, len(rng));
        auto t = (i % 3 == 0) ? randomCodes(rng, len(rng)) : mutate(rng, q, rates[i % 4], 0.03);
        overflow8 += checkPair(e, q, t) >= 255 - 8;
    }
    EXPECT_GT(overflow8, 100); // the 16-bit path is exercised
}

TEST(StripedSmithWaterman, OtherGapCostsAgreeWithReference) {
    Engine e;
    std::mt19937 rng(5);
    const int costs[][2] = {{5, 2}, {8, 1}, {13, 2}, {20, 5}};
    for (auto &c : costs) {
        for (int i = 0; i < 150; ++i) {
            auto q = randomCodes(rng, 50 + i);
            checkPair(e, q, mutate(rng, q, 0.4, 0.08), c[0], c[1]);
        }
    }
}

TEST(StripedSmithWaterman, EqualOpenAndExtendCostsInTheWidePass) {
    // Close homologs long enough to leave the 8-bit pass; with gap open equal to
    // gap extend the 16-bit gap walk once stopped a gap early, so the forward
    // and reverse passes disagreed.
    Engine e;
    std::mt19937 rng(11);
    const int costs[][2] = {{2, 2}, {3, 3}, {11, 11}};
    for (auto &c : costs) {
        for (int i = 0; i < 40; ++i) {
            auto q = randomCodes(rng, 128 + 9 * i);
            checkPair(e, q, mutate(rng, q, 0.15, 0.05), c[0], c[1]);
        }
    }
}

// Query = flank + block A + insertion + block B + flank, target = flank + A + B
// + flank: the best path crosses the insertion with one vertical gap that is
// longer than a segment, so it is carried across several lane boundaries
// (the prefix maximum of the 8-bit and 16-bit passes, lazy F of the biased
// 8-bit pass). Every row keeps its score inside one pass width.
TEST(StripedSmithWaterman, VerticalGapsLongerThanASegment) {
    struct Row {
        const char *pass;
        bool profiles; // profile against profile: the biased passes
        int block, insertion, flank;
        int lanes; // of the pass the score stays in
        int gapOpen, gapExtend;
    } rows[] = {
        {"8-bit offset", false, 20, 60, 150, 32, 11, 1},
        {"8-bit offset, other gap costs", false, 16, 60, 150, 32, 6, 1},
        {"16-bit", false, 150, 200, 200, 16, 11, 1},
        {"8-bit biased", true, 20, 60, 150, 32, 11, 1},
        {"16-bit biased", true, 150, 200, 200, 16, 11, 1},
    };
    Engine e;
    std::mt19937 rng(17);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pass);
        const auto a = randomCodes(rng, row.block);
        const auto b = randomCodes(rng, row.block);
        std::vector<uint8_t> q = randomCodes(rng, row.flank), t = randomCodes(rng, row.flank);
        q.insert(q.end(), a.begin(), a.end());
        t.insert(t.end(), a.begin(), a.end());
        const auto insertion = randomCodes(rng, row.insertion);
        q.insert(q.end(), insertion.begin(), insertion.end());
        q.insert(q.end(), b.begin(), b.end());
        t.insert(t.end(), b.begin(), b.end());
        const auto qTail = randomCodes(rng, row.flank), tTail = randomCodes(rng, row.flank);
        q.insert(q.end(), qTail.begin(), qTail.end());
        t.insert(t.end(), tTail.begin(), tTail.end());

        const int L = (int)q.size(), T = (int)t.size();
        ReferenceAlignment ref = SmithWatermanReference::align(q.data(), L, t.data(), T, e.mat.data(), e.A, row.gapOpen,
                                                               row.gapExtend, true);
        // the fixture does what it says: one insertion run longer than a segment
        const int segLen = (L + row.lanes - 1) / row.lanes;
        size_t longest = 0, run = 0;
        for (char c : ref.backtrace) {
            run = c == 'I' ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        ASSERT_GT(longest, (size_t)segLen);
        ASSERT_LT(ref.score, row.lanes == 32 ? 230 : 32000);
        ASSERT_GE(ref.score, row.lanes == 32 ? 0 : 300);

        if (!row.profiles) {
            checkPair(e, q, t, row.gapOpen, row.gapExtend);
            continue;
        }
        // both profiles are the matrix rows, so the average is the matrix score
        std::vector<int8_t> qp((size_t)e.A * L), tp((size_t)e.A * T);
        for (int r = 0; r < e.A; ++r) {
            for (int p = 0; p < L; ++p)
                qp[(size_t)r * L + p] = e.mat[(size_t)r * e.A + q[p]];
            for (int p = 0; p < T; ++p)
                tp[(size_t)r * T + p] = e.mat[(size_t)r * e.A + t[p]];
        }
        SmithWaterman pp(2000, e.A, false, 1.0f, 2);
        pp.initQueryProfile(q.data(), q.data(), L, 2, 0, qp.data(), nullptr);
        std::string bt;
        s_align r = pp.ssw_align(t.data(), t.data(), tp.data(), T, bt, (uint8_t)row.gapOpen, (uint8_t)row.gapExtend, 2,
                                 1e300, nullptr, 0, 0.0f, 0.0f, L / 2, 1);
        EXPECT_EQ((int64_t)r.score, ref.score);
        EXPECT_EQ(r.qStartPos, ref.qStart);
        EXPECT_EQ(r.qEndPos, ref.qEnd);
        EXPECT_EQ(r.dbStartPos, ref.dbStart);
        EXPECT_EQ(r.dbEndPos, ref.dbEnd);
        delete[] r.cigar;
    }
}

// The 32-bit pass is scalar; its row has an exact answer instead of the
// reference (whose full matrices would be large): W/W scores 11, A/W -3.
TEST(StripedSmithWaterman, VerticalGapInTheWidePass) {
    Engine e;
    std::vector<uint8_t> q(1520, 18), t(3040, 18);
    q.insert(q.end(), 200, 0);
    q.insert(q.end(), 1520, 18);
    std::string bt;
    s_align r = e.run(q, t, 2, bt);
    EXPECT_TRUE(e.sw.lastPassWasWide());
    EXPECT_EQ(r.score, 3040u * 11u - 11u - 199u);
    EXPECT_EQ(r.qStartPos, 0);
    EXPECT_EQ(r.qEndPos, 3239);
    EXPECT_EQ(r.dbStartPos, 0);
    EXPECT_EQ(r.dbEndPos, 3039);
    EXPECT_EQ(bt, std::string(1520, 'M') + std::string(200, 'I') + std::string(1520, 'M'));
    delete[] r.cigar;
}

TEST(StripedSmithWaterman, ScoresBeyondSixteenBitsAreExact) {
    Engine e;
    // W/W scores 11: 3,200 of them reach 35,200 and saturate the 16-bit cells
    std::vector<uint8_t> q(3200, 18);
    std::string bt;
    s_align r = e.run(q, q, 2, bt);
    EXPECT_EQ(r.score, 3200u * 11u);
    EXPECT_EQ(r.qStartPos, 0);
    EXPECT_EQ(r.dbEndPos, 3199);
    EXPECT_TRUE(e.sw.lastPassWasWide());
    EXPECT_EQ(bt, std::string(3200, 'M'));
    delete[] r.cigar;
}

TEST(StripedSmithWaterman, ScopeDomainPairsAgreeWithReference) {
    auto seqs = readFasta(scopePath(), 400);
    ASSERT_GE(seqs.size(), 300u);
    Engine e;
    // neighbours in the file mostly share a family: related and unrelated pairs
    for (size_t i = 0; i + 1 < seqs.size(); ++i) {
        checkPair(e, encode(blosum62(), seqs[i]), encode(blosum62(), seqs[i + 1]));
        checkPair(e, encode(blosum62(), seqs[i]), encode(blosum62(), seqs[(i * 37) % seqs.size()]));
    }
}

TEST(StripedSmithWaterman, ModesStopAtTheirDepth) {
    Engine e;
    std::mt19937 rng(9);
    auto q = randomCodes(rng, 80);
    auto t = mutate(rng, q, 0.2, 0.02);
    std::string bt0, bt1;
    s_align r0 = e.run(q, t, 0, bt0);
    s_align r1 = e.run(q, t, 1, bt1);
    EXPECT_EQ(r0.qStartPos, -1);
    EXPECT_EQ(r0.dbStartPos, -1);
    EXPECT_GE(r1.qStartPos, 0);
    EXPECT_EQ(r1.cigar, nullptr);
    EXPECT_TRUE(bt0.empty() && bt1.empty());
    EXPECT_EQ(r0.score, r1.score);
}

TEST(StripedSmithWaterman, LongerPairsWidenTheBuffers) {
    Engine e(50);
    std::mt19937 rng(2);
    auto q = randomCodes(rng, 300);
    checkPair(e, q, mutate(rng, q, 0.3, 0.02));
    EXPECT_GE(e.sw.capacity(), 300u);
}

TEST(StripedSmithWaterman, OutOfRangeTargetCodesScoreAsX) {
    Engine e;
    std::vector<uint8_t> q = {0, 1, 2, 3, 4};
    std::vector<uint8_t> t = {0, 1, 255, 3, 4};
    std::vector<uint8_t> tx = {0, 1, 20, 3, 4};
    std::string bt, btx;
    s_align r = e.run(q, t, 2, bt);
    s_align rx = e.run(q, tx, 2, btx);
    EXPECT_EQ(r.score, rx.score);
    EXPECT_EQ(bt, btx);
    delete[] r.cigar;
    delete[] rx.cigar;
}

TEST(StripedSmithWaterman, ProfileQueryWithMatrixRowsEqualsSequenceQuery) {
    Engine e;
    std::mt19937 rng(4);
    for (int it = 0; it < 50; ++it) {
        auto q = randomCodes(rng, 30 + it * 7);
        auto t = mutate(rng, q, 0.35, 0.05);
        const int L = (int)q.size();
        std::vector<int8_t> prof((size_t)e.A * L);
        for (int r = 0; r < e.A; ++r)
            for (int p = 0; p < L; ++p)
                prof[(size_t)r * L + p] = e.mat[(size_t)r * e.A + q[p]];
        std::string btSeq, btProf;
        s_align a = e.run(q, t, 2, btSeq);
        e.sw.initQueryProfile(q.data(), q.data(), L, 2, 0, prof.data(), nullptr);
        s_align b = e.sw.ssw_align(t.data(), nullptr, nullptr, (int)t.size(), btProf, 11, 1, 2, 1e300, nullptr, 0, 0.0f,
                                   0.0f, L / 2, 1);
        // the profile's X row scores 0, the matrix's X row does not: no X here
        EXPECT_EQ(a.score, b.score);
        EXPECT_EQ(a.qEndPos, b.qEndPos);
        EXPECT_EQ(a.dbStartPos, b.dbStartPos);
        EXPECT_EQ(btSeq, btProf);
        delete[] a.cigar;
        delete[] b.cigar;
    }
}

TEST(StripedSmithWaterman, ProfileAgainstProfileScoresTheAverage) {
    Engine e;
    std::mt19937 rng(6);
    auto q = randomCodes(rng, 60);
    auto t = mutate(rng, q, 0.2, 0.0);
    const int L = (int)q.size(), T = (int)t.size();
    std::vector<int8_t> qp((size_t)e.A * L), tp((size_t)e.A * T);
    for (int r = 0; r < e.A; ++r) {
        for (int p = 0; p < L; ++p)
            qp[(size_t)r * L + p] = e.mat[(size_t)r * e.A + q[p]];
        for (int p = 0; p < T; ++p)
            tp[(size_t)r * T + p] = e.mat[(size_t)r * e.A + t[p]];
    }
    SmithWaterman pp(1000, e.A, false, 1.0f, 2);
    pp.initQueryProfile(q.data(), q.data(), L, 2, 0, qp.data(), nullptr);
    std::string bt;
    s_align r = pp.ssw_align(t.data(), t.data(), tp.data(), T, bt, 11, 1, 2, 1e300, nullptr, 0, 0.0f, 0.0f, L / 2, 1);
    // both profiles are the matrix rows, so the average is the matrix score
    ReferenceAlignment ref = SmithWatermanReference::align(q.data(), L, t.data(), T, e.mat.data(), e.A, 11, 1, true);
    EXPECT_EQ((int64_t)r.score, ref.score);
    EXPECT_EQ(r.qStartPos, ref.qStart);
    EXPECT_EQ(r.dbEndPos, ref.dbEnd);
    delete[] r.cigar;
}

TEST(StripedSmithWaterman, UngappedScoreIsBestDiagonalRun) {
    Engine e;
    std::mt19937 rng(8);
    for (int it = 0; it < 100; ++it) {
        auto q = randomCodes(rng, 10 + it);
        auto t = randomCodes(rng, 5 + 2 * it);
        e.sw.initQueryProfile(q.data(), nullptr, (int)q.size(), 0, 0, e.mat.data(), nullptr);
        int best = 0;
        for (int d = -(int)t.size(); d < (int)q.size(); ++d) {
            int s = 0;
            for (int i = std::max(0, d), j = i - d; i < (int)q.size() && j < (int)t.size(); ++i, ++j) {
                if (j < 0) continue;
                s = std::max(0, s + e.mat[q[i] * e.A + t[j]]);
                best = std::max(best, s);
            }
        }
        EXPECT_EQ(e.sw.ungapped_alignment(t.data(), (int)t.size()), std::min(best, 255 - 4));
    }
}

TEST(StripedSmithWatermanUtil, PureFunctions) {
    EXPECT_FLOAT_EQ(SmithWaterman::computeCov(5, 2, 10), 0.4f);
    EXPECT_FLOAT_EQ(SmithWaterman::computeCov(2, 5, 10), 0.4f);
    EXPECT_FLOAT_EQ(SmithWaterman::computeCov(2, 50, 10), 0.9f);
    const int8_t s3[] = {1, 2, 3};
    EXPECT_EQ(SmithWaterman::computeCorrelationScore(s3, 3), 11);
    EXPECT_EQ(SmithWaterman::computeCorrelationScore(s3, 1), 0);
    const struct {
        uint32_t w;
        char op;
        uint32_t len;
    } rows[] = {{(3u << 4) | 0, 'M', 3},
                {(7u << 4) | 1, 'I', 7},
                {(2u << 4) | 2, 'D', 2},
                {(1u << 4) | 9, 'M', 1},
                {(1u << 4) | 15, 'M', 1}};
    for (auto &r : rows) {
        EXPECT_EQ(SmithWaterman::cigar_int_to_op(r.w), r.op);
        EXPECT_EQ(SmithWaterman::cigar_int_to_len(r.w), r.len);
    }
}

TEST(StripedSmithWaterman, SelfScoreIsNeverNegative) {
    Engine e;
    // X against X scores -1: the identity shortcut of an all-X query
    std::vector<uint8_t> q(20, 20);
    e.sw.initQueryProfile(q.data(), nullptr, 20, 0, 0, e.mat.data(), nullptr);
    EvalueComputation evaluer(1000, &blosum62(), 11, 1);
    std::string bt;
    s_align r = e.sw.scoreIdentical(q.data(), 20, &evaluer, 2, bt);
    EXPECT_EQ(r.score, 0u);
    EXPECT_EQ(bt, std::string(20, 'M'));
}
