// The banded extension against a full-matrix extension DP, the nucleotide
// aligner's segment and extension paths on fixed and mutated pairs, and its
// seeds and alignments with a named target (kept across pairs) against the
// same calls unnamed.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>

#include "AlignmentTestData.h"
#include "BandedExtension.h"
#include "BandedNucleotideAligner.h"
#include "EvalueComputation.h"
#include "NucleotideMatrix.h"
#include "Sequence.h"

using namespace aligntest;

namespace {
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

// An extension that opens on unrelated letters stops there, before any cell
// scored above 0, rather than run on below 0 until it meets the homology
// further on (a junction of a rearrangement); without the z-drop it reaches
// it. Both lane widths and the reference agree on it.
TEST(BandedExtension, ZdropStopsAnExtensionThatOpensOnUnrelatedLetters) {
    auto mat = nucleotideCodes();
    std::mt19937 rng(69);
    const auto shared = randomCodes(rng, 600, 4);
    auto q = randomCodes(rng, 400, 4), t = randomCodes(rng, 400, 4);
    q.insert(q.end(), shared.begin(), shared.end());
    t.insert(t.end(), shared.begin(), shared.end());
    for (int zdrop : {40, -1}) {
        for (auto kernel : {ksw_extz2_sse, ksw_extz2_reference}) {
            ksw_extz_t ez;
            kernel(nullptr, (int)q.size(), q.data(), (int)t.size(), t.data(), 5, mat.data(), 5, 2, 64, zdrop, 0x40,
                   &ez);
            if (zdrop >= 0) {
                EXPECT_EQ(ez.zdropped, 1);
                EXPECT_LT(ez.max_t, 100);
                EXPECT_LT(ez.max, 40u);
            } else {
                EXPECT_EQ(ez.max_t, (int)t.size() - 1);
                EXPECT_GT(ez.max, 600u);
            }
            free(ez.cigar);
        }
    }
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
// Letter score of the nucleotide matrix: 2 for a match of A, C, G, T, else -3
// (N against anything too).
int letterScore(char a, char b) {
    return a == b && a != 'N' ? 2 : -3;
}
// The score of a path ('M', 'I' query letter, 'D' target letter) from
// (qi, ti), a gap of k letters costing 5 + 2k.
int32_t pathScore(const std::string &q, const std::string &t, const std::string &bt, int qi, int ti) {
    int32_t s = 0;
    for (size_t k = 0; k < bt.size(); ++k) {
        if (bt[k] == 'M') {
            s += letterScore(q[qi++], t[ti++]);
        } else {
            s -= (k == 0 || bt[k - 1] != bt[k]) ? 7 : 2;
            ++(bt[k] == 'I' ? qi : ti);
        }
    }
    return s;
}
// Whether a path ('M', 'I', 'D') from (qi, ti) is one an extension keeps: no
// prefix and no suffix scores 0 or less, and its score falls nowhere more
// than the z-drop (plus 2 per diagonal between) below its best before.
::testing::AssertionResult keptByTheZdrop(const std::string &q, const std::string &t, const std::string &bt, int qi,
                                          int ti, int zdrop = 40) {
    int32_t s = 0, peak = 0;
    int peakDiagonal = qi - ti;
    std::vector<int32_t> prefix;
    for (size_t k = 0; k < bt.size(); ++k) {
        if (bt[k] == 'M') {
            s += letterScore(q[qi], t[ti]);
        } else {
            s -= (k > 0 && bt[k - 1] == bt[k]) ? 2 : 7;
        }
        qi += bt[k] != 'D';
        ti += bt[k] != 'I';
        prefix.push_back(s);
        if (s <= 0) {
            return ::testing::AssertionFailure() << "the prefix of " << k + 1 << " columns scores " << s;
        }
        if (peak - s > zdrop + 2 * std::abs((qi - ti) - peakDiagonal)) {
            return ::testing::AssertionFailure() << "falls " << peak - s << " below its best at column " << k;
        }
        if (s > peak) {
            peak = s;
            peakDiagonal = qi - ti;
        }
    }
    for (size_t k = 0; k + 1 < prefix.size(); ++k) {
        if (prefix[k] >= s) {
            return ::testing::AssertionFailure() << "the suffix after column " << k << " scores " << s - prefix[k];
        }
    }
    return ::testing::AssertionSuccess();
}
// On the diagonal where query letter j meets target letter j + offset: the
// best run of letter scores reset at 0 (the aligner's seed), whether it spans
// both sequences, and the best stretch of that run between falls of more
// than zdrop below its running peak, with their scores.
struct DiagonalRuns {
    int32_t run = 0, stretch = 0;
    int runStart = -1, runEnd = -1, stretchStart = -1, stretchEnd = -1;
    bool whole = false;
};
DiagonalRuns diagonalRuns(const std::string &q, const std::string &t, int offset, int zdrop) {
    DiagonalRuns d;
    const int first = std::max(0, -offset), last = std::min((int)q.size(), (int)t.size() - offset) - 1;
    int32_t running = 0;
    int reset = first - 1;
    for (int j = first; j <= last; ++j) {
        running += letterScore(q[j], t[j + offset]);
        if (running <= 0) {
            running = 0;
            reset = j;
        } else if (running > d.run) {
            d.run = running;
            d.runStart = reset + 1;
            d.runEnd = j;
        }
    }
    d.whole = d.runStart == 0 && d.runEnd == (int)q.size() - 1 && d.runStart + offset == 0 &&
              d.runEnd + offset == (int)t.size() - 1;
    int32_t peak = 0;
    running = 0;
    reset = d.runStart - 1;
    for (int j = d.runStart; j >= 0 && j <= d.runEnd; ++j) {
        running += letterScore(q[j], t[j + offset]);
        if (running <= 0 || peak - running > zdrop) {
            running = peak = 0;
            reset = j;
            continue;
        }
        peak = std::max(peak, running);
        if (running > d.stretch) {
            d.stretch = running;
            d.stretchStart = reset + 1;
            d.stretchEnd = j;
        }
    }
    return d;
}
std::string substituted(std::string s, size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i)
        s[i] = s[i] == 'A' ? 'C' : s[i] == 'C' ? 'G' : s[i] == 'G' ? 'T' : 'A';
    return s;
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
// with the two gaps instead, on either strand. A block of 60 substitutions
// or a run of 60 N in the middle falls as deep, and neither an extension nor
// the segment as a floor crosses it: one side of the block is the
// alignment, whole, on either strand (the other is the pair's other
// alignment).
TEST(BandedNucleotideAligner, WholeLengthPairsAreAlignedWhole) {
    enum Kind { SCATTERED, SHIFTED, BLOCK, N_RUN };
    struct Case {
        const char *name;
        Kind kind;
        bool reverse;
    } cases[] = {{"substitutions", SCATTERED, false},
                 {"shifted", SHIFTED, false},
                 {"shifted, reverse", SHIFTED, true},
                 {"substitution block", BLOCK, false},
                 {"substitution block, reverse", BLOCK, true},
                 {"run of N", N_RUN, false},
                 {"run of N, reverse", N_RUN, true}};
    std::mt19937 rng(8);
    const std::string a = letters(randomCodes(rng, 500, 4)), b = letters(randomCodes(rng, 300, 4));
    const std::string c = letters(randomCodes(rng, 500, 4));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::string ref = a + b + c, mut = ref;
        int mismatches = 0;
        if (k.kind == SHIFTED) {
            ref = a + b + "GT" + c;
            mut = a + "CA" + b + c;
        } else if (k.kind == SCATTERED) {
            for (size_t i = 25; i + 25 < mut.size(); i += 50, ++mismatches) {
                mut[i] = mut[i] == 'A' ? 'C' : 'A';
            }
        } else if (k.kind == BLOCK) {
            mut = substituted(mut, 620, 60);
        } else {
            mut.replace(620, 60, 60, 'N');
        }
        NuclFixture f;
        std::string bt;
        s_align r = f.run(k.reverse ? revComp(mut) : mut, ref, 0, k.reverse, bt);
        const int L = (int)ref.size();
        if (k.kind == BLOCK || k.kind == N_RUN) {
            // the sides are 0..619 and 680..1299
            const bool first = r.qStartPos == 0;
            EXPECT_EQ(r.qStartPos, first ? 0 : 680);
            EXPECT_EQ(r.qEndPos, first ? 619 : L - 1);
            EXPECT_EQ(r.dbStartPos, r.qStartPos);
            EXPECT_EQ(r.dbEndPos, r.qEndPos);
            EXPECT_EQ(bt, std::string(620, 'M'));
            EXPECT_EQ(r.score, (uint32_t)(620 * 2));
            delete[] r.cigar;
            continue;
        }
        EXPECT_EQ(r.qStartPos, 0);
        EXPECT_EQ(r.dbStartPos, 0);
        EXPECT_EQ(r.qEndPos, L - 1);
        EXPECT_EQ(r.dbEndPos, L - 1);
        EXPECT_EQ(pathScore(mut, ref, bt, 0, 0), (int32_t)r.score);
        if (k.kind == SHIFTED) {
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

// One diagonal with a strong and a weak part and 100 or 150 random letters
// between them: the diagonal's run goes through it all, and the stronger
// part is written, whichever comes first and on either strand.
TEST(BandedNucleotideAligner, TheStrongerPartOfADiagonalIsWritten) {
    struct Case {
        const char *name;
        int firstLength;
        double firstDivergence;
        int randomLength;
        int secondLength;
        double secondDivergence;
        bool reverse;
    } cases[] = {
        {"exact, then weak", 2000, 0, 100, 300, 0, false},
        {"exact, then weak, reverse", 2000, 0, 100, 300, 0, true},
        {"weak, then exact", 300, 0, 100, 2000, 0, false},
        {"weak, then exact, reverse", 300, 0, 100, 2000, 0, true},
        {"99%, then 85%", 1450, 0.01, 150, 400, 0.15, false},
        {"99%, then 85%, reverse", 1450, 0.01, 150, 400, 0.15, true},
        {"85%, then 99%", 400, 0.15, 150, 1450, 0.01, false},
        {"85%, then 99%, reverse", 400, 0.15, 150, 1450, 0.01, true},
    };
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> u(0, 1);
    auto diverged = [&](const std::string &s, double rate) {
        std::string out = s;
        for (size_t i = 0; i < out.size(); ++i)
            if (u(rng) < rate) out = substituted(out, i, 1);
        return out;
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const int n = k.firstLength + k.randomLength + k.secondLength;
        const std::string t = letters(randomCodes(rng, n + 600, 4));
        const std::string q =
            diverged(t.substr(300, k.firstLength), k.firstDivergence) + letters(randomCodes(rng, k.randomLength, 4)) +
            diverged(t.substr(300 + k.firstLength + k.randomLength, k.secondLength), k.secondDivergence);
        const bool strongFirst = k.firstLength > k.secondLength;
        const int strongStart = strongFirst ? 0 : k.firstLength + k.randomLength;
        const int strongEnd = strongFirst ? k.firstLength - 1 : n - 1;
        NuclFixture f;
        std::string bt;
        s_align r = f.run(k.reverse ? revComp(q) : q, t, -300, k.reverse, bt);
        // the fixture: the best stretch of the run is the strong part (but
        // for disagreeing letters at its ends)
        const DiagonalRuns d = diagonalRuns(q, t, 300, 40);
        ASSERT_LT(d.stretch, d.run);
        ASSERT_LE(std::abs(d.stretchStart - strongStart), 5);
        ASSERT_LE(std::abs(d.stretchEnd - strongEnd), 5);
        EXPECT_LE(r.qStartPos, d.stretchStart);
        EXPECT_GE(r.qEndPos, d.stretchEnd);
        EXPECT_EQ(r.dbStartPos - r.qStartPos, 300);
        EXPECT_EQ(pathScore(q, t, bt, r.qStartPos, r.dbStartPos), (int32_t)r.score);
        EXPECT_GE((int32_t)r.score, d.stretch);
        delete[] r.cigar;
    }
}

// Random pairs with blocks of substitutions, runs of N, random stretches,
// scattered substitutions and an insertion with a deletion after it, with or
// without unrelated flanks on the target: the alignment written scores at
// least as well as the diagonal's best stretch between falls deeper than the
// z-drop, and as the whole run (the seed) where it falls nowhere that deep;
// the score is that of its path, which holds no such fall and no prefix or
// suffix of score 0 or less (so it opens and closes with an aligned pair).
TEST(BandedNucleotideAligner, AlignmentOutscoresTheSeedsBestStretch) {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> pick(0, 1 << 30);
    int fell = 0;
    for (int it = 0; it < 150; ++it) {
        SCOPED_TRACE(it);
        const int L = 300 + pick(rng) % 1200;
        const std::string ref = letters(randomCodes(rng, L, 4));
        std::string mut = ref;
        for (int e = 0, events = 1 + pick(rng) % 3; e < events; ++e) {
            const int len = 10 + pick(rng) % 140;
            const int at = pick(rng) % (L - len);
            switch (pick(rng) % 5) {
            case 0:
                mut = substituted(mut, (size_t)at, (size_t)len);
                break;
            case 1:
                mut.replace((size_t)at, (size_t)len, (size_t)len, 'N');
                break;
            case 2:
                mut.replace((size_t)at, (size_t)len, letters(randomCodes(rng, len, 4)));
                break;
            case 3:
                for (int i = 0; i < L; i += 10 + pick(rng) % 20)
                    mut = substituted(mut, (size_t)i, 1);
                break;
            default:
                mut.erase((size_t)at + (size_t)len - 1, 1);
                mut.insert((size_t)at, 1, 'A');
            }
        }
        const int flank = (it % 3 == 0) ? 100 : 0;
        const std::string t = letters(randomCodes(rng, flank, 4)) + ref + letters(randomCodes(rng, flank, 4));
        const bool reverse = it % 2 == 1;
        NuclFixture f;
        std::string bt;
        s_align r = f.run(reverse ? revComp(mut) : mut, t, -flank, reverse, bt);
        const DiagonalRuns d = diagonalRuns(mut, t, flank, 40);
        fell += d.stretch < d.run;
        EXPECT_GE((int32_t)r.score, d.stretch);
        if (d.stretch == d.run) {
            EXPECT_GE((int32_t)r.score, d.run);
        }
        ASSERT_GE(r.qStartPos, 0);
        ASSERT_FALSE(bt.empty());
        EXPECT_EQ(bt.front(), 'M');
        EXPECT_EQ(bt.back(), 'M');
        EXPECT_EQ(pathScore(mut, t, bt, r.qStartPos, r.dbStartPos), (int32_t)r.score);
        EXPECT_TRUE(keptByTheZdrop(mut, t, bt, r.qStartPos, r.dbStartPos));
        delete[] r.cigar;
    }
    // the fixture: most runs fall deeper than the z-drop somewhere
    EXPECT_GT(fell, 75);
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

namespace {
// The query: A (200 letters of the target), B (800 letters after 3 target
// letters the query lacks), 40 substituted letters, C (100 letters): on the
// diagonal of B the run B + block + C is the seed, falling 120 below its
// peak in the block; its best stretch between such falls is B, from whose
// end the extension reaches back across the 3-letter gap into A.
struct FallFixture {
    std::string t, q;
    FallFixture() {
        std::mt19937 rng(17);
        t = letters(randomCodes(rng, 1300, 4));
        q = t.substr(0, 200) + t.substr(203, 800) + substituted(t.substr(1003, 40), 0, 40) + t.substr(1043, 100);
    }
};
} // namespace

// The best stretch restarts where the seed's run falls deeper than the
// z-drop: the alignment is A and B with the gap (1989 = 1000 matches less a
// gap of 3), not the gapless run (1680) nor C alone (200), on either strand.
TEST(BandedNucleotideAligner, TheBestStretchRestartsAtAFallDeeperThanTheZdrop) {
    const FallFixture x;
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        NuclFixture f;
        std::string bt;
        s_align r = f.run(reverse ? revComp(x.q) : x.q, x.t, -3, reverse, bt);
        EXPECT_EQ(r.score, (uint32_t)(1000 * 2 - (5 + 3 * 2)));
        EXPECT_EQ(r.qStartPos, 0);
        EXPECT_EQ(r.qEndPos, 999);
        EXPECT_EQ(r.dbStartPos, 0);
        EXPECT_EQ(r.dbEndPos, 1002);
        // the three target letters left out, wherever chance letters put them
        EXPECT_EQ(std::count(bt.begin(), bt.end(), 'D'), 3);
        EXPECT_EQ(bt.size(), 1003u);
        EXPECT_EQ(pathScore(x.q, x.t, bt, r.qStartPos, r.dbStartPos), (int32_t)r.score);
        delete[] r.cigar;
    }
}

// The join takes a hit as found only where the realignment extends from the
// seed's end: not for a seed that falls deeper than the z-drop, whose
// alignment may come from another stretch.
TEST(BandedNucleotideAligner, ExtensionStartOnlyForASeedWithoutADeepFall) {
    const FallFixture x;
    NuclFixture f;
    f.qs.mapSequence(0, 1, x.q.c_str(), (unsigned int)x.q.size());
    f.ts.mapSequence(1, 2, x.t.c_str(), (unsigned int)x.t.size());
    f.aligner.initQuery(&f.qs);
    int qs = -1, ts = -1, qe = -1, te = -1;
    EXPECT_FALSE(f.aligner.extensionStart(&f.ts, -3, qs, ts, qe, te));
    // without the block: the seed is B + C, extended back into A
    const std::string clean = x.t.substr(0, 200) + x.t.substr(203, 940);
    f.qs.mapSequence(0, 1, clean.c_str(), (unsigned int)clean.size());
    f.aligner.initQuery(&f.qs);
    ASSERT_TRUE(f.aligner.extensionStart(&f.ts, -3, qs, ts, qe, te));
    EXPECT_EQ(std::vector<int>({qs, ts, qe, te}), std::vector<int>({0, 0, 1139, 1142}));
}

// The seeds of a pair's other alignments: the gapless stretches about the
// k-mers the query shares with the target outside the regions taken, best
// first; a region taken hides the k-mers on its stretch of its diagonals.
TEST(BandedNucleotideAligner, OtherSeedsLieOutsideTheRegionsTaken) {
    std::mt19937 rng(23);
    const std::string t = letters(randomCodes(rng, 3000, 4));
    // 600 letters of target 2000.., 100 random, 300 letters of target 200..
    const std::string q = t.substr(2000, 600) + letters(randomCodes(rng, 100, 4)) + t.substr(200, 300);
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        NuclFixture f;
        const std::string qq = reverse ? revComp(q) : q;
        f.qs.mapSequence(0, 1, qq.c_str(), (unsigned int)qq.size());
        f.ts.mapSequence(1, 2, t.c_str(), (unsigned int)t.size());
        f.aligner.initQuery(&f.qs);
        std::vector<BandedNucleotideAligner::OtherSeed> seeds;
        f.aligner.otherSeeds(&f.ts, reverse, {}, seeds);
        // the spans, give or take letters that agree by chance beside them
        const auto near = [](const BandedNucleotideAligner::OtherSeed &seed, std::vector<int> want) {
            const std::vector<int> got{seed.qStart, seed.qEnd, seed.tStart, seed.tEnd};
            for (size_t k = 0; k < 4; ++k) {
                if (std::abs(got[k] - want[k]) > 3 || got[k] - want[k] != got[k ^ 2] - want[k ^ 2]) {
                    return false;
                }
            }
            return true;
        };
        // on the reverse strand the positions are those of the reverse
        // complement of the query given: q's
        ASSERT_GE(seeds.size(), 2u);
        EXPECT_TRUE(near(seeds[0], {0, 599, 2000, 2599}));
        EXPECT_GE(seeds[0].score, 1200);
        EXPECT_TRUE(near(seeds[1], {700, 999, 200, 499}));
        for (size_t k = 1; k < seeds.size(); ++k) {
            EXPECT_GE(seeds[k - 1].score, seeds[k].score);
        }
        const BandedNucleotideAligner::Region first =
            BandedNucleotideAligner::Region::of(0, 2000, std::string(600, 'M'));
        f.aligner.otherSeeds(&f.ts, reverse, {first}, seeds);
        ASSERT_FALSE(seeds.empty());
        EXPECT_TRUE(near(seeds[0], {700, 999, 200, 499}));
        for (const auto &seed : seeds) {
            EXPECT_FALSE(first.holds(seed.qStart, seed.tStart));
        }
    }
}

// Which alignment of a pair lies on a better one's path (a duplicate) and
// which only inside its spans (a repeat on another path, written too): the
// better one runs 0-2299 x 0-2299 on diagonal 0, an insertion of 300 query
// letters, then 2600-5299 x 2300-4999 on diagonal 300.
TEST(BandedNucleotideAligner, RegionCoversWhatLiesOnItsPathOnly) {
    using Region = BandedNucleotideAligner::Region;
    const Region better =
        Region::of(0, 0, std::string(2300, 'M') + std::string(300, 'I') + std::string(2700, 'M'));
    struct Case {
        const char *name;
        int qStart, tStart;
        std::string path;
        bool covered;
    };
    const std::vector<Case> cases = {
        {"part_of_the_first_run", 100, 100, std::string(1000, 'M'), true},
        {"within_the_band_of_the_path", 1000, 1040, std::string(800, 'M'), true},
        {"across_the_insertion", 2000, 2000, std::string(300, 'M') + std::string(300, 'I') + std::string(300, 'M'),
         true},
        {"with_an_indel_of_its_own", 3000, 2700, std::string(400, 'M') + "DD" + std::string(400, 'M'), true},
        // the inserted letters against the target's copy before them
        {"inserted_copy_off_the_path", 2300, 2000, std::string(300, 'M'), false},
        {"repeat_far_off_the_diagonal", 4000, 1000, std::string(1000, 'M'), false},
        {"just_past_the_band", 1000, 1065, std::string(500, 'M'), false},
        {"half_on_the_path_half_off", 500, 500, std::string(500, 'M') + std::string(200, 'D') + std::string(500, 'M'),
         false},
        {"beyond_the_spans", 4900, 4600, std::string(500, 'M'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(better.covers(Region::of(c.qStart, c.tStart, c.path)), c.covered);
    }
    // a k-mer on the path is held, one of the inserted copy is not
    EXPECT_TRUE(better.holds(2700, 2400));
    EXPECT_TRUE(better.holds(1000, 1004));
    EXPECT_FALSE(better.holds(2400, 2100));
    EXPECT_FALSE(better.holds(1000, 1020));
    // within the band of the path, inside the spans: a seed there extends
    // into this path again
    EXPECT_TRUE(better.nearPath(1000, 1040));
    EXPECT_TRUE(better.nearPath(3000, 2750));
    EXPECT_FALSE(better.nearPath(1000, 1070));
    EXPECT_FALSE(better.nearPath(2450, 2100));
    EXPECT_FALSE(better.nearPath(5400, 5100));
}

// The alignments of a pair that are written, best first: one that ends (or
// starts) in the cell where a better one does is that one's stretch again,
// even where it reaches outside its spans; a repeat on another path inside
// a better one's spans is written; one on a better one's path is not.
TEST(BandedNucleotideAligner, DistinctAlignmentsOfAPair) {
    using Region = BandedNucleotideAligner::Region;
    const Region best = Region::of(1000, 1000, std::string(2000, 'M'));
    struct Case {
        const char *name;
        Region other;
        bool written;
    };
    const std::vector<Case> cases = {
        // 200 pairs on diagonal 100 outside the best one's spans, then a
        // deletion onto its path, to its last cell
        {"same_end_cell", Region::of(800, 700, std::string(200, 'M') + std::string(100, 'D') + std::string(2000, 'M')),
         false},
        {"same_start_cell", Region::of(1000, 1000, std::string(1500, 'M') + std::string(100, 'I') + std::string(900, 'M')),
         false},
        {"on_the_path", Region::of(1200, 1210, std::string(500, 'M')), false},
        {"repeat_inside_the_spans", Region::of(2500, 1100, std::string(400, 'M')), true},
        {"beside_the_spans", Region::of(3500, 3500, std::string(400, 'M')), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // given worse first: the order is the scores'
        const std::vector<size_t> kept = Region::distinct({c.other, best}, {100, 4000});
        EXPECT_EQ(kept, c.written ? std::vector<size_t>({1, 0}) : std::vector<size_t>({1}));
    }
    // equal scores keep the order given
    EXPECT_EQ(Region::distinct({cases[3].other, cases[4].other}, {7, 7}), std::vector<size_t>({0, 1}));
}

// An alignment opens and closes with an aligned pair: a known path that
// starts with query letters against gaps, or ends with target letters
// against gaps, loses them (and their cost), on either end.
TEST(BandedNucleotideAligner, AlignAroundDropsGapsAtTheEnds) {
    NuclFixture f;
    std::mt19937 rng(8);
    const std::string t = letters(randomCodes(rng, 600, 4));
    const std::string q = t.substr(100, 300);
    f.qs.mapSequence(0, 1, q.c_str(), (unsigned int)q.size());
    f.ts.mapSequence(1, 2, t.c_str(), (unsigned int)t.size());
    f.aligner.initQuery(&f.qs);
    // q 0..4 against nothing, then q 5..299 on target 105..399, then four
    // target letters against nothing
    const std::string path = std::string(5, 'I') + std::string(295, 'M') + std::string(4, 'D');
    std::string bt;
    s_align r = f.aligner.alignAround(&f.ts, path, 0, 105, bt, &f.evaluer);
    EXPECT_EQ(r.qStartPos, 5);
    EXPECT_EQ(r.dbStartPos, 105);
    EXPECT_EQ(r.qEndPos, 299);
    EXPECT_EQ(r.dbEndPos, 399);
    EXPECT_EQ(bt, std::string(295, 'M'));
    EXPECT_EQ(r.score, (uint32_t)(295 * 2));
    delete[] r.cigar;
}

// A known path cut to its best stretch: one that opens with a deletion or a
// mismatch before a deletion (no back extension from query letter 0) starts
// after them; one through 200 unrelated letters between two exact parts of
// 300 (as the piece join may splice) keeps the first of them, not the fall
// between; one that ends with an insertion ends before it. Each is the
// highest-scoring stretch the z-drop lets stand, with no prefix or suffix of
// score 0 or less.
TEST(BandedNucleotideAligner, AlignAroundKeepsTheBestStretchOfAKnownPath) {
    std::mt19937 rng(5);
    const std::string t = letters(randomCodes(rng, 900, 4));
    const std::string a = t.substr(103, 300), b = t.substr(603, 295);
    std::string junk = letters(randomCodes(rng, 200, 4));
    const std::string mismatch(1, t[100] == 'A' ? 'C' : 'A');
    struct Case {
        const char *name;
        std::string query, path;
        int tStart;
        int wantQ, wantT, wantLength;
    } cases[] = {
        {"leading deletion", a, std::string(3, 'D') + std::string(300, 'M'), 100, 0, 103, 300},
        {"mismatch, then deletion", mismatch + a, "M" + std::string(2, 'D') + std::string(300, 'M'), 100, 1, 103, 300},
        {"trailing insertion", a + "ACG", std::string(300, 'M') + std::string(3, 'I'), 103, 0, 103, 300},
        {"through unrelated letters", a + junk + b, std::string(795, 'M'), 103, 0, 103, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NuclFixture f;
        f.qs.mapSequence(0, 1, c.query.c_str(), (unsigned int)c.query.size());
        f.ts.mapSequence(1, 2, t.c_str(), (unsigned int)t.size());
        f.aligner.initQuery(&f.qs);
        std::string bt;
        s_align r = f.aligner.alignAround(&f.ts, c.path, 0, c.tStart, bt, &f.evaluer);
        EXPECT_EQ(r.qStartPos, c.wantQ);
        EXPECT_EQ(r.dbStartPos, c.wantT);
        // chance matches may carry the end a few columns on
        EXPECT_GE((int)bt.size(), c.wantLength);
        EXPECT_LE((int)bt.size(), c.wantLength + 8);
        EXPECT_EQ(bt.find_first_not_of('M'), std::string::npos);
        EXPECT_EQ(pathScore(c.query, t, bt, r.qStartPos, r.dbStartPos), (int32_t)r.score);
        EXPECT_TRUE(keptByTheZdrop(c.query, t, bt, r.qStartPos, r.dbStartPos));
        delete[] r.cigar;
    }
}

namespace {
struct NamedFixture {
    EvalueComputation evaluer{1000000, &nucleotides(), 7, 1};
    Sequence qs{400000, 1, &nucleotides(), 0, false, false};
    Sequence ts{400000, 1, &nucleotides(), 0, false, false};
    Sequence other{400000, 1, &nucleotides(), 0, false, false};
    BandedNucleotideAligner aligner{&nucleotides(), 1000, 5, 2, 40};
};

std::string withNs(const std::vector<uint8_t> &c) {
    std::string s;
    for (auto x : c) {
        s.push_back("ACGTN"[x]);
    }
    return s;
}

bool sameSeeds(const std::vector<BandedNucleotideAligner::OtherSeed> &a,
               const std::vector<BandedNucleotideAligner::OtherSeed> &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) {
               return x.score == y.score && x.qStart == y.qStart && x.qEnd == y.qEnd && x.tStart == y.tStart &&
                      x.tEnd == y.tEnd;
           });
}

// score, spans, identities and path of an alignment, its cigar freed
std::vector<int> summary(s_align a, const std::string &bt) {
    const int path = (int)std::hash<std::string>()(bt);
    std::vector<int> s{(int)a.score, a.qStartPos, a.qEndPos, a.dbStartPos, a.dbEndPos, a.identicalCount, path};
    delete[] a.cigar;
    return s;
}
} // namespace

// Pieces of a genome against a long target, pair after pair, with another
// target between: the named target's seeds (from its index from the second
// pair on, or from the pass where a repeat gives too many matches) and
// alignments (on its reversal kept) are those of the unnamed calls, on both
// strands and with regions taken.
TEST(BandedNucleotideAligner, NamedTargetGivesTheSameSeedsAndAlignments) {
    std::mt19937 rng(650);
    const std::vector<uint8_t> segment = randomCodes(rng, 2000, 4);
    const std::vector<uint8_t> unit = randomCodes(rng, 13, 4);
    std::vector<uint8_t> target = repeatTarget(rng, segment, unit);
    // long enough to be indexed
    appendCodes(target, randomCodes(rng, 200000, 4));
    // N runs inside a stretch the pieces share
    for (size_t k = 30000; k < 30040; k += 9) {
        target[k] = 4;
    }
    const std::string t = withNs(target);
    const std::string o = withNs(randomCodes(rng, 90000, 4));
    std::string tandem;
    for (int copy = 0; copy < 40; ++copy) {
        tandem += withNs(unit);
    }
    NamedFixture named, plain;
    for (NamedFixture *f : {&named, &plain}) {
        f->ts.mapSequence(1, 2, t.c_str(), (unsigned int)t.size());
        f->other.mapSequence(2, 3, o.c_str(), (unsigned int)o.size());
    }
    for (int piece = 0; piece < 6; ++piece) {
        SCOPED_TRACE(piece);
        const size_t from = 5000 + (size_t)piece * 5311;
        const std::string q =
            withNs(mutate(rng, std::vector<uint8_t>(target.begin() + from, target.begin() + from + 4000), 0.02, 0.005,
                          4)) +
            t.substr(60000 - piece * 700, 1500) + revComp(t.substr(70000 - piece * 900, 1200)) +
            // two pieces with the tandem repeat: more matches than the index path takes
            (piece == 3 || piece == 4 ? tandem : std::string());
        for (NamedFixture *f : {&named, &plain}) {
            f->qs.mapSequence(0, 1, q.c_str(), (unsigned int)q.size());
            f->aligner.initQuery(&f->qs);
        }
        for (const bool reverse : {false, true}) {
            SCOPED_TRACE(reverse);
            const BandedNucleotideAligner::Region taken =
                BandedNucleotideAligner::Region::of(0, (int)from, std::string(1200, 'M'));
            for (const std::vector<BandedNucleotideAligner::Region> &regions :
                 {std::vector<BandedNucleotideAligner::Region>{}, {taken}}) {
                std::vector<BandedNucleotideAligner::OtherSeed> a, b;
                named.aligner.nameTarget(2);
                named.aligner.otherSeeds(&named.ts, reverse, regions, a);
                plain.aligner.otherSeeds(&plain.ts, reverse, regions, b);
                EXPECT_TRUE(sameSeeds(a, b));
                EXPECT_FALSE(a.empty());
                // alignments from the seeds: each reverses up to its seed's end
                for (size_t k = 0; k < std::min<size_t>(a.size(), 4); ++k) {
                    std::string btA, btB;
                    const auto x = summary(
                        named.aligner.alignFrom(&named.ts, a[k].qEnd, a[k].tEnd, btA, &named.evaluer, reverse), btA);
                    const auto y = summary(
                        plain.aligner.alignFrom(&plain.ts, b[k].qEnd, b[k].tEnd, btB, &plain.evaluer, reverse), btB);
                    EXPECT_EQ(x, y);
                }
            }
            std::string btA, btB;
            const int diagonal = reverse ? 0 : (int)(uint16_t)(-(int)from);
            EXPECT_EQ(summary(named.aligner.align(&named.ts, diagonal, reverse, btA, &named.evaluer), btA),
                      summary(plain.aligner.align(&plain.ts, diagonal, reverse, btB, &plain.evaluer), btB));
            // another target between the pairs, named and not
            named.aligner.nameTarget(piece % 2 == 0 ? 3 : 0);
            btA.clear();
            btB.clear();
            EXPECT_EQ(summary(named.aligner.align(&named.other, 0, reverse, btA, &named.evaluer), btA),
                      summary(plain.aligner.align(&plain.other, 0, reverse, btB, &plain.evaluer), btB));
        }
    }
}

// The reversal kept for a named target grows with the prefixes asked for,
// each letter reversed once: a longer prefix after a shorter one, after
// another target of the same length filled the buffer with its own letters,
// aligns as unnamed. The start-side extension reads the reversal to find
// where the alignment starts: a stale letter there would move the start.
TEST(BandedNucleotideAligner, NamedTargetReversalGrowsWithThePrefixes) {
    std::mt19937 rng(66);
    std::string t = letters(randomCodes(rng, 50000, 4));
    const std::string o(t.size(), 'T');
    // the first letter of the stretch, just past the first prefix reversed,
    // is not the other target's
    t[1000] = 'C';
    const std::string q = t.substr(1000, 8000);
    NamedFixture named, plain;
    for (NamedFixture *f : {&named, &plain}) {
        f->ts.mapSequence(1, 2, t.c_str(), (unsigned int)t.size());
        f->other.mapSequence(2, 3, o.c_str(), (unsigned int)o.size());
        f->qs.mapSequence(0, 1, q.c_str(), (unsigned int)q.size());
        f->aligner.initQuery(&f->qs);
    }
    std::string btA, btB;
    named.aligner.nameTarget(3);
    summary(named.aligner.alignFrom(&named.other, 7999, 7999, btA, &named.evaluer), btA);
    named.aligner.nameTarget(2);
    for (const int tEnd : {999, 4000, 8999, 3000, 8999}) {
        SCOPED_TRACE(tEnd);
        const int qEnd = std::max(0, tEnd - 1000);
        btA.clear();
        btB.clear();
        const auto x = summary(named.aligner.alignFrom(&named.ts, qEnd, tEnd, btA, &named.evaluer), btA);
        const auto y = summary(plain.aligner.alignFrom(&plain.ts, qEnd, tEnd, btB, &plain.evaluer), btB);
        EXPECT_EQ(x, y);
        if (tEnd > 1000) {
            // the whole stretch back to the query's start
            EXPECT_EQ(std::vector<int>({y[1], y[3]}), std::vector<int>({0, 1000}));
        }
    }
}
