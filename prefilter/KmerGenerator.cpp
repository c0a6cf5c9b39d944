// Branch-and-bound enumeration of similar k-mers over sorted part rows. All
// scores and bounds are 16-bit; the two list buffer pairs alternate between
// parts so a list is never copied.
#include "KmerGenerator.h"

#include <cstdlib>
#include <vector>

#include "Util.h"

namespace {
// Elements in each of the four list buffers. With an 8-byte size_t that is 16 MiB per score list
// and 64 MiB per index list, 160 MiB for one generator.
const size_t LIST_BUFFER_SIZE = 8388608;
}

// Leaves the generator without parts. One setDivideStrategy overload has to run before
// prefetchRows or generateKmerList, since it sets partCount and allocates the buffers the lists
// are written to.
KmerGenerator::KmerGenerator(size_t kmerSize, size_t alphabetSize, short threshold)
    : truncatedLists(0), threshold(threshold), kmerSize(kmerSize), partCount(0), partLength(nullptr),
      partIndex(nullptr), partWeight(nullptr), partBest(nullptr), restBest(nullptr),
      indexer(alphabetSize, static_cast<int>(kmerSize)), partMatrix(nullptr) {
    listScores[0] = listScores[1] = nullptr;
    listIndexes[0] = listIndexes[1] = nullptr;
}

KmerGenerator::~KmerGenerator() {
    if (partCount == 0) {
        return;
    }
    delete[] partLength;
    delete[] partIndex;
    delete[] partWeight;
    delete[] partBest;
    delete[] restBest;
    // Frees only the array of pointers; the score matrices themselves stay with the caller.
    delete[] partMatrix;
    for (int i = 0; i < 2; i++) {
        free(listScores[i]);
        free(listIndexes[i]);
    }
}

void KmerGenerator::allocateBuffers() {
    partIndex = new size_t[partCount];
    partWeight = new size_t[partCount];
    partBest = new short[partCount];
    restBest = new short[partCount];
    for (int i = 0; i < 2; i++) {
        listScores[i] = static_cast<short *>(mem_align(32, LIST_BUFFER_SIZE * sizeof(short)));
        listIndexes[i] = static_cast<size_t *>(mem_align(32, LIST_BUFFER_SIZE * sizeof(size_t)));
    }
}

void KmerGenerator::setDivideStrategy(ScoreMatrix *threeMer, ScoreMatrix *twoMer) {
    const size_t n = kmerSize / 3;
    std::vector<unsigned int> lengths;
    std::vector<ScoreMatrix *> tables;
    switch (kmerSize % 3) {
    case 0:
        for (size_t i = 0; i < n; i++) {
            lengths.push_back(3);
            tables.push_back(threeMer);
        }
        break;
    case 1:
        // One 3-mer part fewer leaves four residues for two 2-mer parts, so no 1-mer table is
        // needed: k = 7 splits into 3 + 2 + 2.
        for (size_t i = 0; i + 1 < n; i++) {
            lengths.push_back(3);
            tables.push_back(threeMer);
        }
        for (int i = 0; i < 2; i++) {
            lengths.push_back(2);
            tables.push_back(twoMer);
        }
        break;
    default:
        for (size_t i = 0; i < n; i++) {
            lengths.push_back(3);
            tables.push_back(threeMer);
        }
        lengths.push_back(2);
        tables.push_back(twoMer);
        break;
    }
    partCount = lengths.size();
    partLength = new unsigned int[partCount];
    partMatrix = new ScoreMatrix *[partCount];
    for (size_t i = 0; i < partCount; i++) {
        // Reversed, so the 2-mer parts cover the first residues: k = 7 becomes 2, 2, 3 and k = 8
        // becomes 2, 3, 3.
        partLength[i] = lengths[partCount - 1 - i];
        partMatrix[i] = tables[partCount - 1 - i];
    }
    allocateBuffers();
}

// Makes every residue its own part, scored by the matrix of its position, so positionMatrices must
// hold kmerSize pointers.
void KmerGenerator::setDivideStrategy(ScoreMatrix **positionMatrices) {
    partCount = kmerSize;
    partLength = new unsigned int[partCount];
    partMatrix = new ScoreMatrix *[partCount];
    for (size_t i = 0; i < partCount; i++) {
        partLength[i] = 1;
        partMatrix[i] = positionMatrices[i];
    }
    allocateBuffers();
}

size_t KmerGenerator::calculateArrayProduct(const short *inScores, const size_t *inIndexes, size_t inSize,
                                            const short *rowScores, const unsigned int *rowIndexes, size_t rowLength,
                                            short *outScores, size_t *outIndexes, short cutoff, short restBestOfPart,
                                            size_t partWeightOfPart, bool stopBelowCutoff) {
    size_t out = 0;
    for (size_t i = 0; i < inSize; i++) {
        const short s = inScores[i];
        // The cutoff may end the scan only while the input scores descend, as they do when they
        // come straight from the first part's row. Later inputs are several descending runs joined
        // end to end, where a low score can stand before a higher one.
        if (stopBelowCutoff ? (s < cutoff) : (s < -1000)) {
            break;
        }
        // The least this part must add so that the best possible remaining parts still reach the
        // threshold: threshold 30, restBestOfPart 12 and s = 10 give need = 8. Rows descend, so
        // the first entry below need ends the inner loop. For the last part restBestOfPart is 0,
        // which makes the threshold exact.
        const short need = static_cast<short>(threshold - restBestOfPart - s);
        const size_t x = inIndexes[i];
        for (size_t j = 0; j < rowLength && rowScores[j] >= need; j++) {
            outScores[out] = static_cast<short>(s + rowScores[j]);
            outIndexes[out] = x + partWeightOfPart * rowIndexes[j];
            out++;
            // A full list is cut here and counted, and the next part goes on from the shortened
            // list. One k-mer can therefore raise truncatedLists more than once.
            if (out >= MAX_LIST_SIZE) {
                truncatedLists++;
                return out;
            }
        }
    }
    return out;
}

void KmerGenerator::prefetchRows(const unsigned char *kmer) {
    size_t begin = 0;
    for (size_t j = 0; j < partCount; j++) {
        const size_t row = indexer.int2index(kmer, static_cast<int>(begin), static_cast<int>(begin + partLength[j])) *
                           partMatrix[j]->rowSize;
        const char *scores = reinterpret_cast<const char *>(partMatrix[j]->score + row);
        const char *indexes = reinterpret_cast<const char *>(partMatrix[j]->index + row);
        // Two 64-byte lines of scores and four of indexes both cover the first 64 entries of a
        // row, as a score takes 2 bytes and an index 4.
        __builtin_prefetch(scores);
        __builtin_prefetch(scores + 64);
        __builtin_prefetch(indexes);
        __builtin_prefetch(indexes + 64);
        __builtin_prefetch(indexes + 128);
        __builtin_prefetch(indexes + 192);
        begin += partLength[j];
    }
}

// The returned list lies in the generator's own buffers and is overwritten by the next call. It is
// not sorted by score overall.
std::pair<size_t *, size_t> KmerGenerator::generateKmerList(const unsigned char *kmer, bool addIdentity) {
    size_t begin = 0;
    for (size_t j = 0; j < partCount; j++) {
        partIndex[j] = static_cast<unsigned int>(
            indexer.int2index(kmer, static_cast<int>(begin), static_cast<int>(begin + partLength[j])));
        partWeight[j] = indexer.powers[begin];
        // Rows are sorted by descending score, so the first entry is the best this part can
        // contribute.
        partBest[j] = partMatrix[j]->score[partIndex[j] * partMatrix[j]->rowSize];
        begin += partLength[j];
    }
    // restBest[j] sums the best scores of the parts after j: partBest 10, 15, 12 gives restBest
    // 27, 12, 0. With threshold 30 the first part then needs only a score of 3.
    restBest[partCount - 1] = 0;
    for (size_t j = partCount - 1; j >= 1; j--) {
        restBest[j - 1] = static_cast<short>(restBest[j] + partBest[j]);
    }

    // First part: a prefix of its row; scores are read from the row itself.
    const ScoreMatrix *first = partMatrix[0];
    const short *firstScores = first->score + partIndex[0] * first->rowSize;
    const unsigned int *firstIndexes = first->index + partIndex[0] * first->rowSize;
    const short cutoff0 = static_cast<short>(threshold - restBest[0]);
    size_t length = 0;
    while (length < first->elementSize && firstScores[length] >= cutoff0) {
        // Goes to buffer 1 because the loop below writes its first product to buffer 0.
        listIndexes[1][length] = firstIndexes[length];
        length++;
    }
    const short *prevScores = firstScores;
    size_t *prevIndexes = listIndexes[1];
    size_t *result = listIndexes[1];

    for (size_t j = 1; j < partCount; j++) {
        // Part 1 writes buffer 0, part 2 buffer 1, and so on, so the output never overwrites the
        // list being read.
        const size_t outBuffer = (j - 1) % 2;
        const ScoreMatrix *table = partMatrix[j];
        const size_t rowStart = partIndex[j] * table->rowSize;
        length = calculateArrayProduct(prevScores, prevIndexes, length, table->score + rowStart,
                                       table->index + rowStart, table->elementSize, listScores[outBuffer],
                                       listIndexes[outBuffer], cutoff0, restBest[j], partWeight[j], j == 1);
        prevScores = listScores[outBuffer];
        prevIndexes = listIndexes[outBuffer];
        result = listIndexes[outBuffer];
    }

    // An empty result is replaced by the single k-mer made of each row's top entry, whatever its
    // score; a list that has entries is returned unchanged.
    if (length == 0 && addIdentity) {
        short score = 0;
        size_t idx = 0;
        for (size_t j = 0; j < partCount; j++) {
            const ScoreMatrix *table = partMatrix[j];
            const size_t rowStart = partIndex[j] * table->rowSize;
            score = static_cast<short>(score + table->score[rowStart]);
            idx += partWeight[j] * table->index[rowStart];
        }
        listScores[0][0] = score;
        listIndexes[0][0] = idx;
        return std::make_pair(listIndexes[0], static_cast<size_t>(1));
    }
    return std::make_pair(result, length);
}
