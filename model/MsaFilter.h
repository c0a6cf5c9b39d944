// Row filter for query-centred MSAs, run before an MSA is printed or turned into a
// profile. It drops rows that cover too little of the query, score too low against
// it per column or are too far from it in identity; it can split the rows into
// identity-to-query buckets and filter each on its own; and it removes redundant
// rows by maximum pairwise identity, optionally raising that identity step by step
// until every region of the alignment keeps a minimum number of diverse rows.
// One filter per worker thread, reused for every MSA.
#ifndef QUELMO_MSA_FILTER_H
#define QUELMO_MSA_FILTER_H

#include "AlignmentResult.h"
#include "MultipleAlignment.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SubstitutionMatrix;

class MsaFilter {
  public:
    MsaFilter(int maxSeqLen, int maxSetSize, SubstitutionMatrix *m, int gapOpen, int gapExtend);
    ~MsaFilter();

    // Marks every row in keep (0 removed, 1 kept, 2 the query) and returns the kept
    // count. coverage and maxSeqId are percentages, qid ascending percentages, qsc a
    // score per column, Ndiff the diverse rows wanted per region, filterMinEnable the
    // smallest row count that is filtered. With shuffle the kept rows move to the
    // front of rows, in input order.
    size_t filter(int N, int L, int coverage, const std::vector<int> &qid, float qsc, int maxSeqId, int Ndiff,
                  int filterMinEnable, const char **rows, bool shuffle);

    // The same on an MSA; the results (result j belongs to row j + 1) are reordered
    // like the rows and cut to the kept count minus one.
    size_t filter(MultipleAlignment::MSAResult &msa, std::vector<AlignmentResult> &results, int coverage,
                  const std::vector<int> &qid, float qsc, int maxSeqId, int Ndiff, int filterMinEnable);

    void getKept(bool *out, size_t n);
    void shuffleSequences(const char **rows, size_t n);
    void increaseSetSize(int n);

    // Trims the ends of rows 1 .. N - 1 where they score poorly against row 0.
    void pruneAlignment(char **rows, int N, int L);
    // Cut column of a walk from start toward end (either direction).
    int prune(int start, int end, float bias, const char *query, const char *target);

    const uint8_t *getKeep() const { return keep.data(); }

    // Pairwise kernels over columns [from, to], in a vector form (rows padded to
    // whole 32-column blocks) and the plain form it must agree with.
    static bool isRedundant(const unsigned char *a, const unsigned char *c, int from, int to, int dmax, float factor);
    static bool isRedundantScalar(const unsigned char *a, const unsigned char *c, int from, int to, int dmax,
                                  float factor);
    static bool closeToQuery(const unsigned char *query, const unsigned char *member, int from, int to, int maxDiff);
    static bool closeToQueryScalar(const unsigned char *query, const unsigned char *member, int from, int to,
                                   int maxDiff);

  private:
    MsaFilter(const MsaFilter &) = delete;
    MsaFilter &operator=(const MsaFilter &) = delete;

    // An accepted member of the current set: its row, residue span and sorted position.
    struct AcceptedRow {
        const unsigned char *row;
        int first;
        int last;
        int position;
    };
    static bool redundantTo(const AcceptedRow &accepted, const AcceptedRow &member, int memberResidues, float factor);

    // Filters one set (member 0 the query); returns the kept members other than the query.
    size_t filterSet(int M, int L, int coverage, float identityFactor, float qsc, int maxSeqId, int Ndiff);
    void growColumns(int L);

    float gapOpenPenalty;
    float gapExtendPenalty;
    SubstitutionMatrix *subMat;
    int maxSeqLen;
    int maxSetSize;
    int gapOpen;
    int gapExtend;
    std::vector<int> windowMaxCount;
    std::vector<int> columnCoverage;
    std::vector<uint8_t> inSet;
    std::vector<uint8_t> inSorted;
    std::vector<int> testedAt;
    std::vector<int> residueCount;
    std::vector<int> firstResidue;
    std::vector<int> lastResidue;
    std::vector<int> sortOrder;
    std::vector<uint8_t> keep;
    std::vector<const char *> subsetRows;
    std::vector<uint8_t *> subsetKeep;
    std::vector<AcceptedRow> acceptedEarlier;
    std::vector<AcceptedRow> acceptedNow;
};

#endif
