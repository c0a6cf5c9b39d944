// Center-star MSA construction: insert widths per query position from the longest
// run of hit-only columns in front of it, the query row with its insert blocks, and
// one row per hit filled from its backtrace.
#include "MultipleAlignment.h"

#include "Debug.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Rows end in at least 33 gap cells, because callers add 64 to this rounded value. For 100 columns
// that gives 96 + 64 = 160 cells, so reading the whole block that holds column 99 (96 to 127)
// stays inside the row.
size_t roundDown32(size_t value) {
    return (value / 32) * 32;
}

// Ends the process, so callers need no error path and can index freely after their check.
[[noreturn]] void tooWide(const char *what, size_t column, size_t limit) {
    Debug(Debug::ERROR) << what << " (" << column << ") is >= maxMsaSeqLen (" << limit << ")"
                        << "\n";
    EXIT(EXIT_FAILURE);
}
} // namespace

MultipleAlignment::MultipleAlignment(size_t maxSeqLength, SubstitutionMatrix *matrix)
    : subMat(matrix), maxSeqLen(maxSeqLength), maxMsaSeqLen(2 * maxSeqLength) {
    // Both arrays are indexed by query position, not by MSA column, so a query must hold at most
    // maxMsaSeqLen residues before they are filled.
    queryGaps = new unsigned int[std::max<size_t>(maxMsaSeqLen, 1)];
    queryColumns = new unsigned int[std::max<size_t>(maxMsaSeqLen, 1)];
}

MultipleAlignment::~MultipleAlignment() {
    delete[] queryGaps;
    delete[] queryColumns;
}

// All rows share one aligned block, and rows[0] points to its start. Each row start stays 32-byte
// aligned as long as rowLength is a multiple of 32, which both ways of computing it here ensure.
// Filling with GAP up front means later steps write residues only.
char **MultipleAlignment::allocateRows(size_t rowLength, size_t setSize) {
    char *block = static_cast<char *>(mem_align(32, std::max<size_t>(rowLength * setSize, 1)));
    memset(block, GAP, rowLength * setSize);
    char **rows = new char *[std::max<size_t>(setSize, 1)];
    for (size_t i = 0; i < setSize; i++) {
        rows[i] = block + i * rowLength;
    }
    // Keeps the block reachable for deleteRows, which frees through rows[0], even when there are
    // no rows.
    if (setSize == 0) {
        rows[0] = block;
    }
    return rows;
}

char **MultipleAlignment::initX(size_t len, size_t setSize) {
    return allocateRows(roundDown32(len) + 64, setSize);
}

// Frees the cells through rows[0], so code that reorders the row pointers has to leave the first
// one in place.
void MultipleAlignment::deleteRows(char **rows) {
    free(rows[0]);
    delete[] rows;
}

// Copies of an MSAResult share the same rows; after this call their pointers dangle, since just
// the passed one is cleared.
void MultipleAlignment::deleteMSA(MSAResult *result) {
    deleteRows(result->msaSequence);
    result->msaSequence = NULL;
}

MultipleAlignment::MSAResult MultipleAlignment::singleSequenceMSA(Sequence *centerSeq) {
    const size_t length = static_cast<size_t>(centerSeq->length);
    if (length > maxMsaSeqLen) {
        tooWide("queryMSASize", maxMsaSeqLen, maxMsaSeqLen);
    }
    char **rows = allocateRows(roundDown32(length) + 64, 1);
    memcpy(rows[0], centerSeq->codes, length);
    return MSAResult(length, length, 1, rows);
}

// Sets queryGaps[k] to the longest D run in front of query position k over the hits. With
// qStartPos 0 and backtrace MMDDM, both D steps happen at queryPos 2, so queryGaps[2] becomes at
// least 2.
void MultipleAlignment::computeQueryGaps(const Sequence *centerSeq, const std::vector<AlignmentResult> &results) {
    const long length = centerSeq->length;
    std::fill(queryGaps, queryGaps + length, 0u);
    for (const AlignmentResult &result : results) {
        long queryPos = result.qStartPos;
        unsigned int run = 0;
        for (const char op : result.backtrace) {
            if (op == 'M' || op == 'I') {
                queryPos++;
                run = 0;
            } else {
                run++;
                // A run behind the last query position has no insert block.
                if (queryPos >= 0 && queryPos < length) {
                    // Updating at every step rather than at the end of a run means no flush is
                    // needed when the backtrace stops.
                    queryGaps[queryPos] = std::max(queryGaps[queryPos], run);
                }
            }
        }
    }
}

// Lays out the query and returns the MSA width. Gaps {0, 0, 2} put the three residues in columns
// 0, 1 and 4, for a width of 5. Without deletions the widths are ignored and column equals query
// position.
size_t MultipleAlignment::updateGapsInCenterSequence(char **msaSequence, const Sequence *centerSeq,
                                                     bool noDeletionMSA) {
    size_t column = 0;
    for (int k = 0; k < centerSeq->length; k++) {
        if (noDeletionMSA == false && queryGaps[k] > 0) {
            // The insert block stays gaps in the query row.
            if (column + queryGaps[k] - 1 >= maxMsaSeqLen) {
                tooWide("queryMSASize", std::max(column, maxMsaSeqLen), maxMsaSeqLen);
            }
            column += queryGaps[k];
        }
        if (column >= maxMsaSeqLen) {
            tooWide("queryMSASize", column, maxMsaSeqLen);
        }
        msaSequence[0][column] = static_cast<char>(centerSeq->codes[k]);
        queryColumns[k] = static_cast<unsigned int>(column);
        column++;
    }
    return column;
}

void MultipleAlignment::updateGapsInSequenceSet(char **msaSequence, size_t centerLength,
                                                const std::vector<std::vector<unsigned char>> &edgeSeqs,
                                                const std::vector<AlignmentResult> &results, bool noDeletionMSA) {
    const long length = static_cast<long>(centerLength);
    for (size_t j = 0; j < edgeSeqs.size(); j++) {
        const AlignmentResult &result = results[j];
        // The hit's row stays all gaps but keeps its place, so row j + 1 still matches result j.
        if (result.dbStartPos == -1) {
            continue;
        }
        const std::vector<unsigned char> &hit = edgeSeqs[j];
        char *row = msaSequence[j + 1];
        long queryPos = result.qStartPos;
        long hitPos = result.dbStartPos;
        unsigned int deletions = 0;
        for (const char op : result.backtrace) {
            // Positions outside the query or the hit (a backtrace that does not
            // fit its sequences) write nothing.
            const bool queryInside = queryPos >= 0 && queryPos < length;
            const bool hitInside = hitPos >= 0 && hitPos < static_cast<long>(hit.size());
            if (op == 'M') {
                if (queryInside && hitInside) {
                    row[queryColumns[queryPos]] = static_cast<char>(hit[hitPos]);
                }
                queryPos++;
                hitPos++;
                deletions = 0;
            } else if (op == 'I') {
                // The cell under this query position keeps the gap it was filled with.
                queryPos++;
                deletions = 0;
            } else if (op == 'D') {
                if (noDeletionMSA == false && queryInside && hitInside) {
                    // The insert block ends just before the query residue's column, and runs fill
                    // it from the left. With residue column 4 and width 2, the first D goes to
                    // column 2 and the second to 3; a hit with one D leaves column 3 a gap.
                    const size_t column = queryColumns[queryPos] - queryGaps[queryPos] + deletions;
                    if (column >= maxMsaSeqLen) {
                        tooWide("BufferPos", column, maxMsaSeqLen);
                    }
                    row[column] = static_cast<char>(hit[hitPos]);
                }
                // Counted even if nothing was written, so later residues of the run keep their
                // columns.
                deletions++;
                hitPos++;
            }
        }
    }
}

MultipleAlignment::MSAResult MultipleAlignment::computeMSA(Sequence *centerSeq,
                                                           const std::vector<std::vector<unsigned char>> &edgeSeqs,
                                                           const std::vector<AlignmentResult> &alignmentResults,
                                                           bool noDeletionMSA) {
    if (edgeSeqs.empty()) {
        return singleSequenceMSA(centerSeq);
    }
    // Rows are filled by reading results[j] for each hit, so the two lists must run in parallel.
    if (edgeSeqs.size() != alignmentResults.size()) {
        Debug(Debug::ERROR) << "edgeSeqs.size (" << edgeSeqs.size() << ") is != alignmentResults.size ("
                            << alignmentResults.size() << ")"
                            << "\n";
        EXIT(EXIT_FAILURE);
    }
    const size_t length = static_cast<size_t>(centerSeq->length);
    // Must come before computeQueryGaps, which writes one entry per query position.
    if (length > maxMsaSeqLen) {
        tooWide("queryMSASize", maxMsaSeqLen, maxMsaSeqLen);
    }
    // With deletions the final width is not yet known, so rows get room for the widest MSA
    // allowed.
    const size_t rowLength = noDeletionMSA ? roundDown32(length + 1) + 64 : roundDown32(maxMsaSeqLen + 1) + 64;
    const size_t setSize = edgeSeqs.size() + 1;
    char **rows = allocateRows(rowLength, setSize);

    // The order matters: the widths fix the query's columns, and the hits are then placed by both.
    computeQueryGaps(centerSeq, alignmentResults);
    const size_t width = updateGapsInCenterSequence(rows, centerSeq, noDeletionMSA);
    updateGapsInSequenceSet(rows, length, edgeSeqs, alignmentResults, noDeletionMSA);
    return MSAResult(width, length, setSize, rows);
}

void MultipleAlignment::print(MSAResult result, SubstitutionMatrix *matrix) {
    std::string line;
    for (size_t i = 0; i < result.setSize; i++) {
        line.clear();
        for (size_t j = 0; j < result.msaSequenceLength; j++) {
            const unsigned char code = static_cast<unsigned char>(result.msaSequence[i][j]);
            // Codes above 20 print as a dash, which covers GAP and ENDGAP; X still prints as a
            // letter.
            line.push_back(code > ANY ? '-' : matrix->codeToLetter[code]);
        }
        printf("%s\n", line.c_str());
    }
}
