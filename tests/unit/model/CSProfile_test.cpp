// Context-specific pseudo counts: the blend with the data, the shared library and
// bit-identity with a plain per-position evaluation of the same sums.
#include "CSProfile.h"

#include "PSSMCalculator.h"
#include "ProfileFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <omp.h>
#include <random>
#include <vector>

namespace {

// Checks the profiles that CSProfile computes from a sequence or from counts against hand-worked
// cases and against reference(), a slow evaluation over the same ContextLibrary. The library sits
// behind a static pointer that is set once an engine has been constructed, so the tests build a
// CSProfile before they dereference it. Profile rows are ROW floats wide and the checks read the
// first 20. An engine hands out a pointer to its own buffer, so a result that must outlive the
// next call has to be copied. Comparisons with reference() are exact, which makes the order and
// precision of its float operations part of the test.
const size_t ROW = ContextLibrary::ROW_SIZE;

// Straightforward evaluation, one position at a time, adding the window terms in
// the same order as the engine: window columns ascending, residues ascending.
std::vector<float> reference(const ContextLibrary &lib, const unsigned char *seq, const float *counts,
                             const float *neff, int L, float tau, float pca, float pcb, bool sequenceMode) {
    const long c = static_cast<long>(lib.center);
    std::vector<float> scores(lib.libSize * L);
    std::vector<float> out(L * ROW, 0.0f);
    for (int i = 0; i < L; i++) {
        float maximum = -FLT_MAX;
        for (size_t k = 0; k < lib.libSize; k++) {
            float s = 0.0f;
            // The window is clipped at both ends of the sequence while the weight column stays
            // aligned to i. With c = 6 and i = 0, j runs from 0 to 6 and reads weight columns 6 to
            // 12.
            for (long j = std::max(0L, i - c); j < std::min<long>(L, i + c + 1); j++) {
                const float *w = lib.contextWeights[k][j - i + c];
                if (sequenceMode) {
                    s += w[seq[j]];
                } else {
                    for (size_t a = 0; a < 20; a++) {
                        s += w[a] * counts[j * ROW + a];
                    }
                }
            }
            // The bias goes in after the window terms; adding it first could round differently and
            // break the exact comparison.
            s += lib.bias[k];
            scores[k * L + i] = s;
            maximum = std::max(maximum, s);
        }
        float sum = 0.0f;
        for (size_t k = 0; k < lib.libSize; k++) {
            // Subtracting the maximum keeps the arguments at or below 0, so fastExp cannot
            // saturate. The best state contributes exactly 1, hence sum is at least 1 and its
            // logarithm is finite.
            sum += CSProfile::fastExp(scores[k * L + i] - maximum);
        }
        // This is the log of the summed exponentials, so the p values below add up to about 1 over
        // the states.
        const float normalizer = maximum + static_cast<float>(log(static_cast<double>(sum)));
        float *row = &out[i * ROW];
        for (size_t k = 0; k < lib.libSize; k++) {
            const float p = CSProfile::fastExp(scores[k * L + i] - normalizer);
            for (size_t a = 0; a < ROW; a++) {
                row[a] += p * lib.pcProb[k][a];
            }
        }
        // Pass 0 normalises the context mixture and blends it with the data; pass 1 normalises the
        // blend and stops.
        for (int pass = 0; pass < 2; pass++) {
            float total = 0.0f;
            for (size_t a = 0; a < 20; a++) {
                total += row[a];
            }
            // A row can be all zero, as at an X position with tau 0. It then stays zero instead of
            // becoming 0 / 0.
            if (total != 0.0f) {
                const float inverse = 1.0f / total;
                for (size_t a = 0; a < 20; a++) {
                    row[a] *= inverse;
                }
            }
            if (pass == 1) {
                break;
            }
            if (sequenceMode) {
                for (size_t a = 0; a < 20; a++) {
                    row[a] = static_cast<float>(static_cast<double>(row[a]) * tau);
                }
                // With tau 0.9 a residue at 0.05 in the mixture becomes 0.045, or 0.145 if it is
                // the observed one. For X, code 20, the 1 - tau lands outside the 20 normalised
                // columns, so pass 1 scales the rest back to the plain mixture.
                row[seq[i]] = static_cast<float>(static_cast<double>(row[seq[i]]) + (1.0 - tau));
            } else {
                // The admixture falls as neff grows. With pca 1.4 and pcb 5.8, neff 5.8 gives 0.7,
                // while neff 0 gives 1.4, which is capped at 1.
                const double t = static_cast<double>(pca) / (static_cast<double>(neff[i] / pcb) + 1.0);
                const float admixture = t >= 1.0 ? 1.0f : static_cast<float>(t);
                for (size_t a = 0; a < 20; a++) {
                    // Dividing by neff turns counts into frequencies, so neff must not be 0 here;
                    // the count-mode caller passes values from 1.0 upwards.
                    row[a] = (1.0f - admixture) * counts[i * ROW + a] / neff[i] + admixture * row[a];
                }
            }
        }
    }
    return out;
}

// Codes run from 0 to 20, so X occurs too. A given seed yields the same sequence on each run.
std::vector<unsigned char> randomSequence(int L, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> seq(L);
    for (int i = 0; i < L; i++) {
        seq[i] = static_cast<unsigned char>(rng() % 21);
    }
    return seq;
}

// Outside the float range the result saturates at FLT_MAX or drops to 0, never infinity; within
// -80 to 80 the relative error is bounded.
TEST(CSProfile, FastExp) {
    EXPECT_EQ(CSProfile::fastExp(0.0f), 1.0f);
    EXPECT_EQ(CSProfile::fastExp(100.0f), FLT_MAX);
    EXPECT_EQ(CSProfile::fastExp(-90.0f), 0.0f);
    for (float x = -80.0f; x < 80.0f; x += 0.37f) {
        EXPECT_NEAR(CSProfile::fastExp(x) / std::exp(x), 1.0, 1e-4) << x;
    }
}

// The 3-residue sequence ACD with tau 0 keeps only the residues themselves.
TEST(CSProfile, SequenceWithTauZeroIsOneHot) {
    CSProfile engine(16);
    std::unique_ptr<SubstitutionMatrix> matrix = profile_test::blosum62();
    std::vector<unsigned char> seq = profile_test::codes(*matrix, "ACD");
    const float *profile = engine.computeSequenceCs(seq.data(), 3, 0.0f);
    for (int i = 0; i < 3; i++) {
        for (size_t a = 0; a < 20; a++) {
            EXPECT_EQ(profile[i * ROW + a], a == seq[i] ? 1.0f : 0.0f) << i << " " << a;
        }
    }
    // computeLogPSSM is given rows of 20 values, so the padding after each engine row is dropped
    // first.
    std::vector<float> compact(3 * 20);
    for (int i = 0; i < 3; i++) {
        std::copy(profile + i * ROW, profile + i * ROW + 20, compact.begin() + i * 20);
    }
    char pssm[60];
    PSSMCalculator::computeLogPSSM(matrix.get(), pssm, compact.data(), 8.0f, 3, 0.0f);
    // 8 log2(1 / background) for A, C, D; every other score saturates.
    const int expected[3] = {30, 43, 34};
    for (int i = 0; i < 3; i++) {
        for (size_t a = 0; a < 20; a++) {
            EXPECT_EQ(pssm[i * 20 + a], a == seq[i] ? expected[i] : -128) << i << " " << a;
        }
    }
}

// X has no column of its own among the 20. Tau 0 therefore leaves its row empty, and any larger
// tau gives the context mixture after normalisation.
TEST(CSProfile, XPositions) {
    CSProfile engine(16);
    std::vector<unsigned char> seq = {0, 20, 5, 7};
    const float *zero = engine.computeSequenceCs(seq.data(), 4, 0.0f);
    for (size_t a = 0; a < 20; a++) {
        EXPECT_EQ(zero[1 * ROW + a], 0.0f);
    }
    // Both iterators must point into one buffer, so this relies on the two calls returning the
    // same pointer. The copy keeps the mixture while the next call reuses that buffer.
    std::vector<float> mixture(engine.computeSequenceCs(seq.data(), 4, 1.0f),
                               engine.computeSequenceCs(seq.data(), 4, 1.0f) + 4 * ROW);
    const float *blended = engine.computeSequenceCs(seq.data(), 4, 0.9f);
    float sum = 0.0f;
    for (size_t a = 0; a < 20; a++) {
        EXPECT_NEAR(blended[1 * ROW + a], mixture[1 * ROW + a], 1e-6f);
        sum += mixture[1 * ROW + a];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
}

TEST(CSProfile, SequenceModeMatchesPlainEvaluation) {
    CSProfile engine(64);
    const ContextLibrary &lib = *ContextLibrary::contextLibrary;
    // With the 13-column window, lengths 1 and 5 clip it at every position, 13 fits it only at
    // position 6, and 30 fits it at positions 6 to 23.
    for (int L : {1, 5, 13, 30}) {
        std::vector<unsigned char> seq = randomSequence(L, 17 + L);
        const float *profile = engine.computeSequenceCs(seq.data(), L, 0.9f);
        std::vector<float> expected = reference(lib, seq.data(), NULL, NULL, L, 0.9f, 0.0f, 0.0f, true);
        for (int i = 0; i < L; i++) {
            for (size_t a = 0; a < 20; a++) {
                ASSERT_EQ(profile[i * ROW + a], expected[i * ROW + a]) << "L " << L << " pos " << i << " aa " << a;
            }
        }
    }
}

TEST(CSProfile, CountModeMatchesPlainEvaluation) {
    CSProfile engine(64);
    const ContextLibrary &lib = *ContextLibrary::contextLibrary;
    const int L = 25;
    std::mt19937 rng(5);
    std::vector<float> counts(L * ROW, 0.0f);
    std::vector<float> neff(L);
    for (int i = 0; i < L; i++) {
        neff[i] = 1.0f + static_cast<float>(rng() % 100) / 10.0f;
        float total = 0.0f;
        for (size_t a = 0; a < 20; a++) {
            counts[i * ROW + a] = static_cast<float>(rng() % 7);
            total += counts[i * ROW + a];
        }
        for (size_t a = 0; a < 20; a++) {
            // Each row is scaled to sum to its neff: a count of 3 out of 60 with neff 2.0 becomes
            // 0.1.
            counts[i * ROW + a] = total > 0.0f ? counts[i * ROW + a] / total * neff[i] : 0.0f;
        }
    }
    const float *profile = engine.computeProfileCs(L, counts.data(), neff.data(), 1.4f, 5.8f);
    std::vector<float> expected = reference(lib, NULL, counts.data(), neff.data(), L, 0.0f, 1.4f, 5.8f, false);
    for (int i = 0; i < L; i++) {
        float sum = 0.0f;
        for (size_t a = 0; a < 20; a++) {
            ASSERT_EQ(profile[i * ROW + a], expected[i * ROW + a]) << "pos " << i << " aa " << a;
            sum += profile[i * ROW + a];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
}

// Neff 1e7 makes the admixture about 8e-7, far below the tolerance, so the observed frequencies
// come through.
TEST(CSProfile, CountModeWithLargeNeffKeepsFrequencies) {
    CSProfile engine(8);
    std::vector<float> counts(ROW, 0.0f);
    const float neff = 1e7f;
    counts[3] = 0.25f * neff;
    counts[9] = 0.75f * neff;
    const float *profile = engine.computeProfileCs(1, counts.data(), const_cast<float *>(&neff), 1.4f, 5.8f);
    EXPECT_NEAR(profile[3], 0.25f, 1e-5f);
    EXPECT_NEAR(profile[9], 0.75f, 1e-5f);
}

// A column without sequences has Neff 0: full admixture gives the context mixture
// of the column, not 0 / 0.
TEST(CSProfile, CountModeColumnWithoutSequences) {
    CSProfile engine(8);
    std::vector<float> counts(2 * ROW, 0.0f);
    counts[ROW + 4] = 3.0f;
    // Column 0 is the one without sequences; its window still takes in the counts of column 1.
    std::vector<float> neff = {0.0f, 3.0f};
    const float *profile = engine.computeProfileCs(2, counts.data(), neff.data(), 1.4f, 5.8f);
    float sum = 0.0f;
    for (size_t a = 0; a < 20; a++) {
        ASSERT_FALSE(std::isnan(profile[a])) << a;
        sum += profile[a];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
}

// Length 0 returns the same buffer untouched, so the one-hot row of the first call is still there.
TEST(CSProfile, EmptyInputLeavesProfileAlone) {
    CSProfile engine(8);
    std::vector<unsigned char> seq = {1};
    float *first = engine.computeSequenceCs(seq.data(), 1, 0.0f);
    float *second = engine.computeSequenceCs(seq.data(), 0, 0.5f);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second[1], 1.0f);
}

// The constructor argument is the longest input accepted; one residue more ends the process with
// code 1.
TEST(CSProfileDeathTest, LongerThanWorkSpace) {
    CSProfile engine(4);
    std::vector<unsigned char> seq(5, 0);
    EXPECT_EXIT(engine.computeSequenceCs(seq.data(), 5, 0.9f), testing::ExitedWithCode(1), "exceed the work space");
}

// All threads constructing engines at once build exactly one library.
TEST(CSProfile, LibraryBuiltOncePerProcess) {
    // Clearing the shared pointer forces a fresh build. The earlier library is put back at the end
    // for the other tests.
    ContextLibrary *previous = ContextLibrary::contextLibrary;
    ContextLibrary::contextLibrary = NULL;
    std::vector<const ContextLibrary *> seen(8, NULL);
#pragma omp parallel num_threads(8)
    {
        CSProfile engine(4);
        // Each thread writes only its own slot, so no lock is needed. All 8 threads must run,
        // since an unused slot stays NULL and fails the comparison.
        seen[omp_get_thread_num()] = ContextLibrary::contextLibrary;
    }
    ASSERT_NE(seen[0], nullptr);
    for (const ContextLibrary *lib : seen) {
        EXPECT_EQ(lib, seen[0]);
    }
    // The engines went out of scope inside the parallel block, so none is left when the library is
    // freed.
    delete ContextLibrary::contextLibrary;
    ContextLibrary::contextLibrary = previous;
}

} // namespace
