// Builds the k-mer index table and the residue store of one target range.
// One parallel pass over the targets fills the store and collects the
// k-mers; the table is then allocated exactly and filled bucket by bucket.
#ifndef QUELMO_INDEXBUILDER_H
#define QUELMO_INDEXBUILDER_H

#include <cstddef>

#include "DBReader.h"
#include "IndexTable.h"
#include "ScoreMatrix.h"
#include "SequenceLookup.h"

class BaseMatrix;
class Sequence;

// Work record of the fill pass: k-mer index, local target id, window start.
struct __attribute__((__packed__)) IndexEntryLocalTmp {
    unsigned int kmer;
    unsigned int targetId;
    unsigned short position;

    IndexEntryLocalTmp(unsigned int kmer, unsigned int targetId, unsigned short position)
        : kmer(kmer), targetId(targetId), position(position) {}
    IndexEntryLocalTmp() : kmer(0), targetId(0), position(0) {}

    static bool comapreByIdAndPos(const IndexEntryLocalTmp &a, const IndexEntryLocalTmp &b) {
        if (a.kmer != b.kmer) {
            return a.kmer < b.kmer;
        }
        return a.position < b.position;
    }
};

class IndexBuilder {
  public:
    static void fillDatabase(IndexTable *indexTable, SequenceLookup **sequenceLookup, BaseMatrix &kmerMatrix,
                             ScoreMatrix &threeMerMatrix, ScoreMatrix &twoMerMatrix, Sequence *templateSequence,
                             DBReader<unsigned int> *targetReader, size_t dbFrom, size_t dbTo, int kmerThreshold,
                             bool mask, bool maskLowerCase, float maskProb, int maskNrepeats, int targetSearchMode);
};

// Self score of every residue code (low 8 bits of the matrix diagonal);
// the caller frees it with delete[].
signed char *getScoreLookup(BaseMatrix &matrix);

#endif
