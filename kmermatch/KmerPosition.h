// Records of the linear-time k-mer matching. A KmerPosition is one selected
// k-mer of one sequence (after extraction) or one member of one centre (after
// group assignment); the whole database's records live in one flat array,
// sorted twice. A SequencePosition is one candidate k-mer of the sequence
// being processed. KmerEntry and KmerEntryRev are the fixed-size entries of
// the split files.
//
// Nucleotide k-mer codes pack two bits per base, first base in the highest
// used bits, of the canonical strand; bit 63 tells which strand it came from
// (set: forward). Comparators of nucleotide records ignore bit 63 ("Reverse"
// variants compare both codes with bit 63 forced to one).
#ifndef QUELMO_KMER_POSITION_H
#define QUELMO_KMER_POSITION_H

#include <cstddef>
#include <cstdint>

constexpr uint64_t KMER_STRAND_BIT = 0x8000000000000000ull;
constexpr uint64_t KMER_EMPTY = 0xFFFFFFFFFFFFFFFFull;

inline uint64_t withStrandBit(uint64_t kmer) {
    return kmer | KMER_STRAND_BIT;
}

template <typename T> struct __attribute__((__packed__)) KmerPosition {
    uint64_t kmer;
    unsigned int id;
    T seqLen;
    T pos;

    static bool compareRepSequenceAndIdAndPos(const KmerPosition &a, const KmerPosition &b) {
        if (a.kmer != b.kmer) return a.kmer < b.kmer;
        if (a.seqLen != b.seqLen) return a.seqLen > b.seqLen;
        if (a.id != b.id) return a.id < b.id;
        return a.pos < b.pos;
    }
    static bool compareRepSequenceAndIdAndPosReverse(const KmerPosition &a, const KmerPosition &b) {
        const uint64_t ak = withStrandBit(a.kmer), bk = withStrandBit(b.kmer);
        if (ak != bk) return ak < bk;
        if (a.seqLen != b.seqLen) return a.seqLen > b.seqLen;
        if (a.id != b.id) return a.id < b.id;
        return a.pos < b.pos;
    }
    static bool compareRepSequenceAndIdAndDiag(const KmerPosition &a, const KmerPosition &b) {
        if (a.kmer != b.kmer) return a.kmer < b.kmer;
        if (a.id != b.id) return a.id < b.id;
        return a.pos < b.pos;
    }
    static bool compareRepSequenceAndIdAndDiagReverse(const KmerPosition &a, const KmerPosition &b) {
        const uint64_t ak = withStrandBit(a.kmer), bk = withStrandBit(b.kmer);
        if (ak != bk) return ak < bk;
        if (a.id != b.id) return a.id < b.id;
        return a.pos < b.pos;
    }
};
static_assert(sizeof(KmerPosition<short>) == 16, "KmerPosition<short> is a 16-byte file and memory record");
static_assert(sizeof(KmerPosition<int>) == 20, "KmerPosition<int> is a 20-byte memory record");

struct __attribute__((__packed__)) SequencePosition {
    unsigned short score;
    uint64_t kmer;
    unsigned int pos;

    static bool compareByScore(const SequencePosition &a, const SequencePosition &b) {
        if (a.score != b.score) return a.score < b.score;
        if (a.kmer != b.kmer) return a.kmer < b.kmer;
        return a.pos < b.pos;
    }
    static bool compareByScoreReverse(const SequencePosition &a, const SequencePosition &b) {
        if (a.score != b.score) return a.score < b.score;
        const uint64_t ak = withStrandBit(a.kmer), bk = withStrandBit(b.kmer);
        if (ak != bk) return ak < bk;
        return a.pos < b.pos;
    }
};

struct __attribute__((__packed__)) KmerEntry {
    unsigned int seqId;
    short diagonal;
    unsigned char score;
};
static_assert(sizeof(KmerEntry) == 7, "KmerEntry is a 7-byte split-file entry");

struct __attribute__((__packed__)) KmerEntryRev {
    unsigned int seqId;
    short diagonal;
    unsigned char score;
    unsigned char rev;
};
static_assert(sizeof(KmerEntryRev) == 8, "KmerEntryRev is an 8-byte split-file entry");

#endif
