// Similar-k-mer generator: for one query k-mer, lists the indexes of every
// k-mer whose summed substitution score reaches a threshold. The k-mer is cut
// into parts (2- and 3-mers for sequences, single positions for profiles)
// whose sorted score rows are combined with branch-and-bound pruning: a
// partial k-mer is extended only while the best possible score of the
// remaining parts can still lift it to the threshold.
#ifndef QUELMO_KMERGENERATOR_H
#define QUELMO_KMERGENERATOR_H

#include <cstddef>
#include <utility>

#include "Indexer.h"
#include "ScoreMatrix.h"

class KmerGenerator {
  public:
    // Longest list handed out; longer ones are cut (and counted in truncatedLists).
    static const size_t MAX_LIST_SIZE = 8388607;

    KmerGenerator(size_t kmerSize, size_t alphabetSize, short threshold);
    ~KmerGenerator();
    KmerGenerator(const KmerGenerator &) = delete;
    KmerGenerator &operator=(const KmerGenerator &) = delete;

    void setThreshold(short t) { threshold = t; }
    // Sequence k-mers: parts of 3 and 2 residues, the 2-parts first.
    void setDivideStrategy(ScoreMatrix *threeMer, ScoreMatrix *twoMer);
    // Profile k-mers: one part per position, scored by that position's row.
    void setDivideStrategy(ScoreMatrix **positionMatrices);

    // Cache hints for the part rows a coming generateKmerList(kmer) starts
    // with: the rows of the 3-mer table are far apart and each call reads only
    // their first entries, so without a hint every part begins with a miss.
    void prefetchRows(const unsigned char *kmer);

    // Indexes of all similar k-mers; valid until the next call.
    std::pair<size_t *, size_t> generateKmerList(const unsigned char *kmer, bool addIdentity = false);

    // Combines a partial list with one part row; returns the output length.
    size_t calculateArrayProduct(const short *inScores, const size_t *inIndexes, size_t inSize, const short *rowScores,
                                 const unsigned int *rowIndexes, size_t rowLength, short *outScores, size_t *outIndexes,
                                 short cutoff, short restBestOfPart, size_t partWeightOfPart, bool stopBelowCutoff);

    // Number of generated lists that reached MAX_LIST_SIZE and lost entries.
    size_t truncatedLists;

  private:
    void allocateBuffers();

    short threshold;
    size_t kmerSize;
    size_t partCount;
    unsigned int *partLength;
    size_t *partIndex;
    size_t *partWeight;
    short *partBest;
    short *restBest;
    Indexer indexer;
    ScoreMatrix **partMatrix;
    short *listScores[2];
    size_t *listIndexes[2];
};

#endif
