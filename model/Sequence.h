#ifndef QUELMO_SEQUENCE_H
#define QUELMO_SEQUENCE_H
// One database entry in residue codes while a module works on it: an amino-acid or
// nucleotide sequence, or a profile (25-byte records decoded into score rows). It
// steps over the entry k-mer by k-mer with a contiguous or spaced pattern. Each
// worker thread owns one Sequence and maps entry after entry into it; buffers are
// sized once at construction and grow only when a longer text arrives.
#include "ScoreMatrix.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class BaseMatrix;

class Sequence {
  public:
    Sequence(size_t maxLen, int seqType, const BaseMatrix *matrix, unsigned int kmerSize, bool spaced,
             bool compBiasCorrection, bool extraFlag = true, const std::string &userSpacedPattern = "");
    ~Sequence();

    // Entry of a sequence database (text; dataLen without the trailing newline) or of
    // a profile database (dataLen = number of 25-byte records).
    void mapSequence(size_t id, unsigned int dbKey, const char *data, unsigned int dataLen);
    // Entry of a padded database: bytes of 32 or more are masked codes (code + 32).
    void mapSequence(size_t id, unsigned int dbKey, std::pair<const unsigned char *, const unsigned int> data);
    // Text mapping only: no id, key, type check or k-mer reset.
    void mapSequence(const char *data, unsigned int dataLen);
    void mapProfile(const char *data, unsigned int positions);

    // Residues of the next k-mer (kmerWindow), or null when no further k-mer fits.
    const unsigned char *nextKmer();
    void nextProfileKmer();
    bool hasNextKmer() const {
        return static_cast<long long>(kmerPosition) + 1 + spacedPatternSize <= static_cast<long long>(length);
    }
    void resetCurrPos() { kmerPosition = -1; }
    int getCurrentPosition() const { return kmerPosition; }

    static std::pair<const char *, unsigned int> getSpacedPattern(bool spaced, unsigned int kmerSize);
    static std::pair<const char *, unsigned int> parseSpacedPattern(unsigned int kmerSize, bool spaced,
                                                                    const std::string &text);

    void reverse();
    void print();
    void printPSSM();
    void printProfile() const;

    static void extractProfileSequence(const char *entry, size_t length, const BaseMatrix &matrix, std::string &out);
    static void extractProfileConsensus(const char *entry, size_t length, const BaseMatrix &matrix, std::string &out);

    int getSeqType() const { return seqType; }
    size_t getMaxLen() const { return maxLen; }
    unsigned int getKmerSize() const { return kmerSize; }
    unsigned int getSpacedPatternSize() const { return spacedPatternSize; }
    const char *getSpacedPatternData() const { return spacedPattern; }
    const unsigned char *getKmerPatternPositions() const { return kmerPatternPositions; }
    const BaseMatrix *getMatrix() const { return matrix; }
    // The code that marks an unknown or masked residue; windows holding it are skipped.
    unsigned char getXCode() const { return xCode; }

    const BaseMatrix *matrix;
    int length;
    unsigned char *codes;
    unsigned char *consensusCodes;
    short *profileScores;      // (maxLen+1) rows of profileRowSize, 32-byte aligned
    int *profileRankedIndices; // letter code of each rank, same layout
    float *neffPerPosition;
    size_t profileRowSize;
    ScoreMatrix **profileKmerRows; // 20 slots, records for 0..kmerSize-1
    int8_t *alignmentProfile;      // letter-major: [letter * length + position]
    size_t id;
    unsigned int dbKey;
    const char *sourceText;
    int kmerPosition;
    int seqType;
    size_t maxLen;
    unsigned int spacedPatternSize;
    const char *spacedPattern;
    unsigned int kmerSize;
    unsigned int kmerWindowBlocks;
    unsigned char *kmerWindow;
    unsigned int kmerXMask;
    unsigned char *kmerPatternPositions;
    bool compBiasCorrection;
    bool spaced;
    bool extraFlag;
    std::string userSpacedPattern;

    static const size_t PROFILE_AA_SIZE = 20;
    static const size_t PROFILE_ROW_SIZE = 32;
    static const size_t PROFILE_RECORD_SIZE = 25;
    static const size_t MAX_PROFILE_KMER = 20;

  private:
    Sequence(const Sequence &) = delete;
    Sequence &operator=(const Sequence &) = delete;
    void mapText(const char *data, unsigned int dataLen);
    bool isProfile() const { return (seqType & 0xFFFF) == 2; }
    unsigned char xCode;
};

void extractProfileData(const char *entry, size_t length, const BaseMatrix &matrix, int offset, std::string &out);

#endif
