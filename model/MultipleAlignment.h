// Query-centred (center-star) multiple sequence alignment built from the pairwise
// alignments of one query against its hits: each hit's backtrace places its
// residues under the query's columns. Without deletions the MSA has one column per
// query position; with deletions, hit residues between two query positions are
// kept in insert columns before the following query position. Cells are residue
// codes (0..19 amino acids, 20 X) or the gap code 21; rows are 32-byte aligned and
// padded with gaps so that the filter and the profile code can read whole vectors.
#ifndef QUELMO_MULTIPLE_ALIGNMENT_H
#define QUELMO_MULTIPLE_ALIGNMENT_H

#include "AlignmentResult.h"

#include <cstddef>
#include <vector>

class Sequence;
class SubstitutionMatrix;

class MultipleAlignment {
  public:
    enum alignment_element { ANY = 20, GAP = 21, ENDGAP = 22 };

    struct MSAResult {
        size_t msaSequenceLength;
        size_t centerLength;
        size_t setSize;
        char **msaSequence;

        MSAResult(size_t msaSequenceLength, size_t centerLength, size_t setSize, char **msaSequence)
            : msaSequenceLength(msaSequenceLength), centerLength(centerLength), setSize(setSize),
              msaSequence(msaSequence) {}
    };

    MultipleAlignment(size_t maxSeqLen, SubstitutionMatrix *subMat);
    ~MultipleAlignment();

    // Row 0 is the center, row j + 1 the hit of alignmentResults[j]. The caller
    // frees the result with deleteMSA.
    MSAResult computeMSA(Sequence *centerSeq, const std::vector<std::vector<unsigned char>> &edgeSeqs,
                         const std::vector<AlignmentResult> &alignmentResults, bool noDeletionMSA);

    MSAResult singleSequenceMSA(Sequence *centerSeq);

    static void deleteMSA(MSAResult *result);

    // Prints one line per row: letters, '-' for gaps.
    static void print(MSAResult result, SubstitutionMatrix *subMat);

    // setSize all-gap rows of (len rounded down to 32) + 64 cells; release with deleteRows.
    static char **initX(size_t len, size_t setSize);
    static void deleteRows(char **rows);

  private:
    MultipleAlignment(const MultipleAlignment &) = delete;
    MultipleAlignment &operator=(const MultipleAlignment &) = delete;

    void computeQueryGaps(const Sequence *centerSeq, const std::vector<AlignmentResult> &alignmentResults);
    size_t updateGapsInCenterSequence(char **msaSequence, const Sequence *centerSeq, bool noDeletionMSA);
    void updateGapsInSequenceSet(char **msaSequence, size_t centerLength,
                                 const std::vector<std::vector<unsigned char>> &edgeSeqs,
                                 const std::vector<AlignmentResult> &alignmentResults, bool noDeletionMSA);

    static char **allocateRows(size_t rowLength, size_t setSize);

    SubstitutionMatrix *subMat;
    size_t maxSeqLen;
    size_t maxMsaSeqLen;
    unsigned int *queryGaps;
    // MSA column of every query position, filled by updateGapsInCenterSequence.
    unsigned int *queryColumns;
};

#endif
