// K-mer index conversion and k-mer printing for statistics output.
#include "Indexer.h"
#include "Debug.h"

// Fills powers[i] with alphabetSize^i, the digit weights that decoding divides by, and sets a
// sentinel above every valid index. With alphabetSize 21 and maxKmerSize 2 the sentinel is 21 +
// 441 = 462, while the largest index is 440.
Indexer::Indexer(size_t alphabetSize, int maxKmerSize) : alphabetSize(alphabetSize), maxKmerSize(maxKmerSize) {
    size_t n = maxKmerSize > 0 ? static_cast<size_t>(maxKmerSize) : 1;
    powers = new size_t[n];
    size_t pow = 1;
    for (size_t i = 0; i < n; i++) {
        powers[i] = pow;
        pow *= alphabetSize;
    }
    digitBuffer = new size_t[100];
    sentinelIndex = 0;
    for (int64_t i = 0; i < this->maxKmerSize; i++) {
        sentinelIndex += alphabetSize * powers[i];
    }
    lastIndex = sentinelIndex;
}

Indexer::~Indexer() {
    delete[] powers;
    delete[] digitBuffer;
}

void Indexer::index2int(size_t *out, size_t index, int k) const {
    // Each quotient is one residue and the remainder holds the lower ones: with alphabetSize 21
    // and k = 2, index 65 gives out[1] = 3, then out[0] = 2.
    for (int i = k - 1; i >= 0; i--) {
        out[i] = index / powers[i];
        index = index - out[i] * powers[i];
    }
}

void Indexer::printKmer(size_t index, int k, const char *codeToLetter) {
    index2int(digitBuffer, index, k);
    for (int j = 0; j < k; j++) {
        Debug(Debug::INFO) << codeToLetter[digitBuffer[j]];
    }
}

void Indexer::printKmer(const unsigned char *kmer, int k, const char *codeToLetter) {
    for (int j = 0; j < k; j++) {
        Debug(Debug::INFO) << codeToLetter[kmer[j]];
    }
}
