// K-mer index arithmetic: a k-mer of residue codes c0..c(k-1) is the number
// c0 + c1*A + ... + c(k-1)*A^(k-1) (first residue least significant). Every
// k-mer table of the prefilter (target index, similar-k-mer lists, 2-/3-mer
// score lists) is addressed with this one digit order.
#ifndef QUELMO_INDEXER_H
#define QUELMO_INDEXER_H

#include <cstddef>
#include <cstdint>

class Indexer {
  public:
    Indexer(size_t alphabetSize, int maxKmerSize);
    ~Indexer();
    Indexer(const Indexer &) = delete;
    Indexer &operator=(const Indexer &) = delete;

    // Index of kmer[begin..end), kmer[begin] weighted by A^0.
    size_t int2index(const unsigned char *kmer, int begin, int end) {
        size_t idx;
        switch (end - begin) {
        case 6:
            idx = kmer[begin] + kmer[begin + 1] * powers[1] + kmer[begin + 2] * powers[2] +
                  kmer[begin + 3] * powers[3] + kmer[begin + 4] * powers[4] + kmer[begin + 5] * powers[5];
            break;
        case 7:
            idx = kmer[begin] + kmer[begin + 1] * powers[1] + kmer[begin + 2] * powers[2] +
                  kmer[begin + 3] * powers[3] + kmer[begin + 4] * powers[4] + kmer[begin + 5] * powers[5] +
                  kmer[begin + 6] * powers[6];
            break;
        default:
            idx = 0;
            for (int i = begin; i < end; i++) {
                idx += kmer[i] * powers[i - begin];
            }
        }
        lastIndex = idx;
        return idx;
    }
    size_t int2index(const unsigned char *kmer) { return int2index(kmer, 0, static_cast<int>(maxKmerSize)); }

    void reset() { lastIndex = sentinelIndex; }

    // Writes the k letters of an index, first residue first, one info message each.
    void printKmer(size_t index, int k, const char *codeToLetter);
    void printKmer(const unsigned char *kmer, int k, const char *codeToLetter);

    // Residue codes of an index (most significant digit decoded first).
    void index2int(size_t *out, size_t index, int k) const;

    size_t *powers;
    size_t *digitBuffer;
    size_t alphabetSize;
    int64_t maxKmerSize;
    size_t lastIndex;
    size_t sentinelIndex;
};

#endif
