#ifndef QUELMO_KMER_ALIGNER_H
#define QUELMO_KMER_ALIGNER_H
// A heuristic gapped alignment without dynamic programming over residues:
// exact shared k-mers (first query occurrence only), runs of them on one
// diagonal (stretches), a chain of compatible stretches, a best split of each
// gap between chained stretches, ungapped extension of both ends, then the
// raw score with the matrix and affine gaps. Positions are 16-bit: both
// sequences must be shorter than 65535. One instance per thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Indexer.h"

class BaseMatrix;
class Sequence;

class KmerAligner {
  public:
    KmerAligner(BaseMatrix *matrix, int k, int gapOpen, int gapExtend, size_t maxSeqLen);

    struct Result {
        bool ok = false;
        int rawScore = 0;
        int identities = 0;
        int qStart = 0, qEnd = 0, tStart = 0, tEnd = 0;
    };

    // Records the first position of every k-mer of a freshly mapped query.
    void indexQuery(Sequence &query);
    // Forgets the query's k-mers (only the cells it set).
    void clearQuery();
    // Aligns a freshly mapped target with the indexed query; bt receives the
    // path (M, I, D). ok is false when they share no k-mer.
    Result align(const Sequence &query, int qLen, Sequence &target, int tLen, std::string &bt);

    struct KmerPos {
        uint16_t diagonal;
        uint16_t qPos;
        uint16_t tPos;
        static bool compareKmerPos(const KmerPos &a, const KmerPos &b) {
            if (a.diagonal != b.diagonal) return a.diagonal < b.diagonal;
            if (a.qPos != b.qPos) return a.qPos < b.qPos;
            return a.tPos < b.tPos;
        }
    };

    struct Stretche {
        uint16_t qStart, qEnd, tStart, tEnd, count;
        static bool compareStretche(const Stretche &a, const Stretche &b) {
            if (a.qStart != b.qStart) return a.qStart < b.qStart;
            return a.qEnd > b.qEnd;
        }
    };

  private:
    BaseMatrix *matrix;
    int k;
    int gapOpen;
    int gapExtend;
    Indexer indexer;
    std::vector<uint16_t> firstPos;
    std::vector<size_t> touched;
    std::vector<KmerPos> hits;
    std::vector<Stretche> stretches;
    std::vector<int64_t> pred;
    std::vector<int32_t> chainScore;
    std::vector<int32_t> prefix;
};

#endif
