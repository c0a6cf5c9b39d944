// Ungapped diagonal scoring of prefilter candidates: each (target, diagonal)
// record gets the best local ungapped segment score on its diagonal, the
// running sum restarted at zero whenever it drops below zero. Candidates on
// one diagonal share the query profile rows, so eight of them are scored
// together in the eight 32-bit lanes of one AVX2 register. The candidates of
// diagonals that do not fill a batch are pooled over all diagonals and scored
// eight at a time as well, each lane with its own profile rows.
#ifndef QUELMO_UNGAPPEDALIGNMENT_H
#define QUELMO_UNGAPPEDALIGNMENT_H

#include <cstddef>
#include <utility>
#include <vector>

#include "CacheFriendlyOperations.h"

class BaseMatrix;
class Sequence;
class SequenceLookup;

class UngappedAlignment {
  public:
    // Profile row width: one signed byte per residue code 0..20.
    static const unsigned int PROFILE_ROW = 21;
    // Longest sequence that the 16-bit diagonal describes unambiguously.
    static const unsigned int DIRECT_LIMIT = 32767;

    UngappedAlignment(unsigned int maxSeqLen, BaseMatrix *matrix, SequenceLookup *lookup);
    ~UngappedAlignment();
    UngappedAlignment(const UngappedAlignment &) = delete;
    UngappedAlignment &operator=(const UngappedAlignment &) = delete;

    void createProfile(Sequence *query, const float *compositionBias);
    // Scores, in place, every candidate whose score byte is 0 (capped at 255).
    void align(CounterResult *results, size_t n);
    int scoreSingelSequenceByCounterResult(CounterResult &result);
    int scoreSingleSequence(std::pair<const unsigned char *, const unsigned int> target, unsigned short diagonal,
                            unsigned short distance);

    static unsigned short distanceFromDiagonal(unsigned short diagonal) {
        const unsigned int d = diagonal;
        return static_cast<unsigned short>(d <= 32768 ? d : 65536 - d);
    }

    // Scalar score of one target on one signed diagonal: also the reference
    // the vector kernel is tested against.
    static int computeSingelSequenceScores(const char *profile, unsigned int queryLen,
                                           const std::pair<const unsigned char *, const unsigned int> &target,
                                           int diagonal, unsigned int distance);
    // Best score over all diagonals congruent to the 16-bit value.
    static int computeLongScore(const char *profile, unsigned int queryLen,
                                const std::pair<const unsigned char *, const unsigned int> &target,
                                unsigned short diagonal);
    // Vector kernel: eight lanes on one diagonal; scores[l] = max(scores[l], best of lane l).
    static void unrolledDiagonalScoring(const char *profile, const unsigned int *lengths, const unsigned char **targets,
                                        unsigned int *scores);
    // The same for lanes on different diagonals, with ascending lengths:
    // lane l reads profile row rows[l] + i * PROFILE_ROW at target position i.
    static void unrolledMixedScoring(const char *const *rows, const unsigned int *lengths,
                                     const unsigned char **targets, unsigned int *scores);

    void computeScores(const char *profile, unsigned int queryLen, CounterResult *results, size_t n);
    void scoreDiagonalAndUpdateHits(const char *profile, unsigned int queryLen, short diagonal, CounterResult **hits,
                                    unsigned int n);

    const char *getProfile() const { return queryProfile; }
    int getQueryLength() const { return queryLength; }

  private:
    struct DiagonalSeq {
        const unsigned char *seq;
        unsigned int length;
        unsigned int id;
    };
    // One candidate of a diagonal that did not fill a batch, cut to the
    // segment of its diagonal that lies inside both sequences.
    struct PooledLane {
        CounterResult *hit;
        const unsigned char *target;
        unsigned int profileStart;
        unsigned int length;
    };
    // Queues the candidates of a partly filled diagonal; those the vector
    // lanes cannot describe are scored at once.
    void poolDiagonal(const char *profile, unsigned int queryLen, unsigned short diagonal, CounterResult **hits,
                      unsigned int n);
    void scorePool(const char *profile);

    unsigned int laneScores[8];
    char *queryProfile;
    int queryLength;
    CounterResult **diagonalSlots;
    unsigned char *diagonalFill;
    // Diagonal values that received candidates in the current align call,
    // each listed once (diagonalListed marks them).
    unsigned short *touchedDiagonals;
    unsigned char *diagonalListed;
    signed char *positionBias;
    unsigned int maxSeqLen;
    BaseMatrix *matrix;
    SequenceLookup *sequenceLookup;
    std::vector<PooledLane> pool;
};

#endif
