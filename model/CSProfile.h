// Context-specific pseudo-count engine. For every position of a sequence or a
// count profile it scores all states of the shared context library against the
// 13-residue window around it, turns the scores into posterior state
// probabilities, mixes the states' pseudo-count distributions and blends the
// mixture with the observed data. One engine per thread; buffers are sized at
// construction so a call never allocates.
#ifndef QUELMO_CS_PROFILE_H
#define QUELMO_CS_PROFILE_H

#include "ContextLibrary.h"

#include <cstddef>
#ifdef __AVX2__
#include <immintrin.h>
#endif

class CSProfile {
  public:
    // Buffers for lengths up to maxL; creates the shared library on first use.
    explicit CSProfile(size_t maxL);
    ~CSProfile();

    // MODE 0: sequence input (seq, L, tau); MODE 2: count-profile input
    // (L, counts of 24 floats per row, neff, pca, pcb). Returns L rows of 24 floats,
    // columns 0..19 summing to 1; valid until the next call on this object.
    template <int MODE>
    float *computeProfile(unsigned char *seq, int L, float *counts, float *neff, float tau, float pca, float pcb);

    float *computeSequenceCs(unsigned char *seq, int L, float tau);
    float *computeProfileCs(int L, float *counts, float *neff, float pca, float pcb);

    // Sum of one state's weights over the window around idx (sequence input).
    static float computeSeqContextScore(float **weights, const unsigned char *seq, int L, size_t idx, size_t center);

    // Vectorisable exp approximation used for the posterior probabilities.
    static float fastExp(float x);

    size_t getMaxLength() const { return maxL; }

  private:
    CSProfile(const CSProfile &) = delete;
    CSProfile &operator=(const CSProfile &) = delete;

    void contextScoresSequence(const unsigned char *seq, int L, size_t stride);
    void contextScoresCounts(const float *counts, int L, size_t stride);
    void sumExponentials(size_t stride);
    void posteriors(size_t stride);
    void mixPseudoCounts(size_t length, size_t stride);
#ifdef __AVX2__
    static __m256 fastExp8(__m256 x);
#endif

    // Room around the padded sequence and count rows for a whole window.
    static constexpr size_t PADDING = 64;

    ContextLibrary *ctxLib;
    float *profile;
    float *pp;
    float *maximums;
    float *sums;
    float *transposed;
    unsigned char *paddedSeq;
    // The padded sequence as lookup indices and the masks code >= 8, code >= 16.
    int *seqIndex;
    int *seqAbove8;
    int *seqAbove16;
    size_t maxL;
};

#endif
