// Mapping of entries to residue codes, profile decoding and k-mer stepping.
#include "Sequence.h"

#include "BaseMatrix.h"
#include "Debug.h"
#include "FastMath.h"
#include "Util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Turns a database entry into residue codes or, for a profile, into score rows, and then steps a
// k-mer window over it. The constructor fixes the pattern and allocates the buffers, mapSequence
// fills them and sets length, and nextKmer advances kmerPosition and gathers the codes under the
// ones of the pattern. For profiles, mapProfile also builds the letter-major alignmentProfile and
// the ranked rows that profileKmerRows is aimed at. The buffers are reused from entry to entry, so
// a returned window or row pointer describes the current k-mer only until the next step or
// mapping.
const char *const SPACED_PATTERNS[] = {
    "11101",                                       // 4
    "110010000101",                                // 5
    "1101010011",                                  // 6
    "11010110011",                                 // 7
    "110101110011",                                // 8
    "11010110011011",                              // 9
    "110101101011011",                             // 10
    "11010110011011011",                           // 11
    "1101011001101101011",                         // 12
    "11010111001101101011",                        // 13
    "110101110011011011011",                       // 14
    "11101011110110001011011",                     // 15
    "1110111001010010110011111",                   // 16
    "11101110010100101100111111",                  // 17
    "1110100111011001010011101111",                // 18
    "11101001110110010100111011111",               // 19
    "111010110101100110011101011111",              // 20
    "11110110101011011101010011001111",            // 21
    "111101101010110111010100110011111",           // 22
    "1111011010101101110101100110011111",          // 23
    "111101101010110111010100011100111111",        // 24
    "1111011010101101110101100011100111111",       // 25
    "11111101101010110111010110001110011111",      // 26
    "111111011010101101110101100011100111111",     // 27
    "1111110110101011011101011000111001111111",    // 28
    "11111101101010110111010110001110011111111",   // 29
    "1111110110101011011101011000111001111110111", // 30
};

// Converts '1' and '0' characters to the byte values 1 and 0 that the constructor tests for. The
// caller owns the array and must release it with delete[]; it carries no terminator, so the span
// has to travel with it.
char *patternFromText(const char *text, size_t span) {
    char *pattern = new char[span > 0 ? span : 1];
    for (size_t i = 0; i < span; ++i) {
        pattern[i] = static_cast<char>(text[i] == '1' ? 1 : 0);
    }
    return pattern;
}

} // namespace

// Gives a new array that the caller frees with delete[], together with its span. A spaced request
// outside sizes 4 to 30 falls back to a contiguous pattern of kmerSize ones.
std::pair<const char *, unsigned int> Sequence::getSpacedPattern(bool spaced, unsigned int kmerSize) {
    if (kmerSize == 0) {
        // Even the empty pattern is a real allocation, so the destructor can delete it like the
        // others. The span of 0 makes the constructor skip the window buffers and nextKmer return
        // null.
        return std::make_pair(static_cast<const char *>(new char[1]), 0u);
    }
    if (spaced && kmerSize >= 4 && kmerSize <= 30) {
        // Entry i of the table holds i + 4 ones, so the row order must not change. Size 6 reads
        // entry 2, "1101010011", whose span is 10.
        const char *text = SPACED_PATTERNS[kmerSize - 4];
        size_t span = strlen(text);
        return std::make_pair(static_cast<const char *>(patternFromText(text, span)), static_cast<unsigned int>(span));
    }
    char *pattern = new char[kmerSize];
    memset(pattern, 1, kmerSize);
    return std::make_pair(static_cast<const char *>(pattern), kmerSize);
}

// Accepts a pattern only if its ones match kmerSize and it has a zero exactly when spaced is set.
// With size 3 and spaced true, "1101" passes with span 4, while "111" ends the program because it
// has no gap.
std::pair<const char *, unsigned int> Sequence::parseSpacedPattern(unsigned int kmerSize, bool spaced,
                                                                   const std::string &text) {
    unsigned int ones = 0;
    bool hasZero = false;
    for (char c : text) {
        if (c == '1') {
            ++ones;
        } else if (c == '0') {
            hasZero = true;
        } else {
            Debug(Debug::ERROR) << "Invalid character in user-specified k-mer pattern\n";
            EXIT(EXIT_FAILURE);
        }
    }
    if (ones != kmerSize) {
        Debug(Debug::ERROR) << "User-specified k-mer pattern is not consistent with stated k-mer size\n";
        EXIT(EXIT_FAILURE);
    }
    if (hasZero != spaced) {
        Debug(Debug::ERROR) << "User-specified k-mer pattern is not consistent with spaced k-mer true/false\n";
        EXIT(EXIT_FAILURE);
    }
    return std::make_pair(static_cast<const char *>(patternFromText(text.c_str(), text.size())),
                          static_cast<unsigned int>(text.size()));
}

Sequence::Sequence(size_t maxLen, int seqType, const BaseMatrix *matrix, unsigned int kmerSize, bool spaced,
                   bool compBiasCorrection, bool extraFlag, const std::string &userSpacedPattern)
    : matrix(matrix), length(0), profileScores(nullptr), profileRankedIndices(nullptr), neffPerPosition(nullptr),
      profileRowSize(0), profileKmerRows(nullptr), alignmentProfile(nullptr), id(0), dbKey(0), sourceText(nullptr),
      kmerPosition(-1), seqType(seqType), maxLen(maxLen), kmerSize(kmerSize), kmerWindowBlocks(0), kmerWindow(nullptr),
      kmerXMask(0), kmerPatternPositions(nullptr), compBiasCorrection(compBiasCorrection), spaced(spaced),
      extraFlag(extraFlag), userSpacedPattern(userSpacedPattern) {
    codes = new unsigned char[maxLen + 1];
    consensusCodes = new unsigned char[maxLen + 1];
    // Without a matrix the alphabet is taken as 21, which makes xCode 20. With one, the last code
    // is only the fallback for a letter table that has no code for X.
    const int alphabet = (matrix != nullptr) ? matrix->alphabetSize : 21;
    xCode = static_cast<unsigned char>(alphabet > 0 ? alphabet - 1 : 0);
    if (matrix != nullptr) {
        unsigned char x = matrix->letterToCode[static_cast<unsigned char>('X')];
        if (x != 255) {
            xCode = x;
        }
    }

    std::pair<const char *, unsigned int> pattern = (spaced && !userSpacedPattern.empty())
                                                        ? parseSpacedPattern(kmerSize, true, userSpacedPattern)
                                                        : getSpacedPattern(spaced, kmerSize);
    spacedPattern = pattern.first;
    spacedPatternSize = pattern.second;
    if (spacedPatternSize != 0) {
        // The window is rounded up to whole 32-byte blocks because nextKmer scans it block by
        // block. Size 14 gets one block and size 32 gets two. The bytes past kmerSize stay 0 from
        // here on.
        kmerWindowBlocks = kmerSize / 32 + 1;
        kmerWindow = static_cast<unsigned char *>(mem_align(32, kmerWindowBlocks * 32));
        memset(kmerWindow, 0, kmerWindowBlocks * 32);
        kmerPatternPositions = new unsigned char[kmerSize > 0 ? kmerSize : 1];
        size_t k = 0;
        for (unsigned int i = 0; i < spacedPatternSize; ++i) {
            if (spacedPattern[i] == 1) {
                // Stores the offset of each one in the pattern, so "11101" becomes 0, 1, 2, 4.
                // nextKmer can then gather residues without testing the gaps.
                kmerPatternPositions[k++] = static_cast<unsigned char>(i);
            }
        }
    }

    if (isProfile()) {
        // profileKmerRows has MAX_PROFILE_KMER slots and nextProfileKmer writes one per k-mer
        // position, so a longer k-mer would run past the array.
        if (kmerSize > MAX_PROFILE_KMER) {
            Debug(Debug::ERROR) << "Profile k-mers longer than " << MAX_PROFILE_KMER << " are not supported\n";
            EXIT(EXIT_FAILURE);
        }
        profileRowSize = PROFILE_ROW_SIZE;
        profileKmerRows = new ScoreMatrix *[MAX_PROFILE_KMER];
        for (size_t i = 0; i < MAX_PROFILE_KMER; ++i) {
            profileKmerRows[i] =
                (i < kmerSize) ? new ScoreMatrix(nullptr, nullptr, PROFILE_AA_SIZE, PROFILE_ROW_SIZE) : nullptr;
        }
        neffPerPosition = new float[maxLen + 1];
        // Each row is 32 cells wide though only 20 letters are stored, which keeps every row start
        // 32-byte aligned. The fill matters for cells 20 to 31: mapProfile never writes them, so
        // they keep -32767 and -1 for the life of the object.
        const size_t cells = (maxLen + 1) * PROFILE_ROW_SIZE;
        profileScores = static_cast<short *>(mem_align(32, cells * sizeof(short)));
        profileRankedIndices = static_cast<int *>(mem_align(32, cells * sizeof(int)));
        for (size_t i = 0; i < cells; ++i) {
            profileScores[i] = -32767;
            profileRankedIndices[i] = -1;
        }
        const size_t profileBytes = (maxLen + 1) * static_cast<size_t>(alphabet);
        alignmentProfile = static_cast<int8_t *>(mem_align(32, profileBytes > 0 ? profileBytes : 32));
        memset(alignmentProfile, 0, profileBytes);
    }
}

Sequence::~Sequence() {
    delete[] spacedPattern;
    delete[] codes;
    delete[] consensusCodes;
    // Memory from mem_align goes back through free, and arrays made with new go through delete[];
    // the two must not be mixed when a buffer changes its allocator.
    free(kmerWindow);
    delete[] kmerPatternPositions;
    if (profileKmerRows != nullptr) {
        for (size_t i = 0; i < MAX_PROFILE_KMER; ++i) {
            // Slots from kmerSize upward are null, and deleting a null pointer does nothing.
            delete profileKmerRows[i];
        }
        delete[] profileKmerRows;
        delete[] neffPerPosition;
        free(profileScores);
        free(profileRankedIndices);
        free(alignmentProfile);
    }
}

void Sequence::mapSequence(size_t entryId, unsigned int entryKey, const char *data, unsigned int dataLen) {
    id = entryId;
    dbKey = entryKey;
    sourceText = data;
    // Only the low 16 bits choose the mapping, so higher bits in seqType do not affect it. Types 0
    // and 1 are read as text and type 2 as profile records.
    const int type = seqType & 0xFFFF;
    if (type == 0 || type == 1) {
        mapText(data, dataLen);
    } else if (type == 2) {
        mapProfile(data, dataLen);
    } else {
        Debug(Debug::ERROR) << "Invalid sequence type!\n";
        EXIT(EXIT_FAILURE);
    }
    // With -1, the next call of nextKmer starts at position 0 of the new entry.
    kmerPosition = -1;
}

void Sequence::mapSequence(size_t entryId, unsigned int entryKey,
                           std::pair<const unsigned char *, const unsigned int> data) {
    id = entryId;
    dbKey = entryKey;
    const int type = seqType & 0xFFFF;
    if (type != 0 && type != 1) {
        Debug(Debug::ERROR) << "Invalid sequence type!\n";
        EXIT(EXIT_FAILURE);
    }
    // The old codes are dropped without copying because the loop below rewrites them. maxLen must
    // follow the new size, since later calls compare against it to decide whether the buffer is
    // large enough.
    if (data.second >= maxLen) {
        delete[] codes;
        codes = new unsigned char[static_cast<size_t>(data.second) + 1];
        maxLen = data.second;
    }
    const unsigned int alphabet = static_cast<unsigned int>(matrix->alphabetSize);
    for (unsigned int i = 0; i < data.second; ++i) {
        unsigned int b = data.first[i];
        // Removes the masking offset, so byte 35 and byte 3 both become code 3 and the masking
        // itself is not kept.
        unsigned int c = (b >= 32) ? b - 32 : b;
        // A byte outside the alphabet would index past every score table: read it as X.
        codes[i] = static_cast<unsigned char>(c < alphabet ? c : xCode);
    }
    length = static_cast<int>(data.second);
    kmerPosition = -1;
}

void Sequence::mapSequence(const char *data, unsigned int dataLen) {
    mapText(data, dataLen);
}

// Stops at the first NUL or newline, so length can end up smaller than dataLen. An empty text
// gives length 0, and nextKmer then finds no window.
void Sequence::mapText(const char *data, unsigned int dataLen) {
    sourceText = data;
    if (dataLen >= maxLen) {
        delete[] codes;
        codes = new unsigned char[static_cast<size_t>(dataLen) + 1];
        maxLen = dataLen;
    }
    const unsigned char *letterToCode = matrix->letterToCode;
    const unsigned int alphabet = static_cast<unsigned int>(matrix->alphabetSize);
    size_t l = 0;
    const size_t limit = std::min(static_cast<size_t>(dataLen), maxLen);
    while (l < limit) {
        const unsigned char c = static_cast<unsigned char>(data[l]);
        if (c == '\0' || c == '\n') {
            break;
        }
        // The letter table has an entry for every byte; 255 ("no code") and anything
        // beyond the alphabet become X so that later table lookups stay in bounds.
        unsigned char code = letterToCode[c];
        codes[l] = (code < alphabet) ? code : xCode;
        ++l;
    }
    length = static_cast<int>(l);
}

// Decodes the records in three passes whose order matters: raw scores in letter order, then
// alignmentProfile from those scores, then the ranking that reorders each row by score. Ranking
// earlier would file scores under the wrong letters.
void Sequence::mapProfile(const char *data, unsigned int positions) {
    size_t l = 0;
    const unsigned int alphabetCodes = static_cast<unsigned int>(matrix->alphabetSize);
    if (maxLen != 0 && positions != 0) {
        size_t count = positions;
        // Unlike text, a long profile is cut to maxLen instead of growing the buffers.
        if (count > maxLen) {
            Debug(Debug::INFO) << "Entry " << dbKey << " is longer than max seq. len " << maxLen << "\n";
            count = maxLen;
        }
        const unsigned char *record = reinterpret_cast<const unsigned char *>(data);
        for (l = 0; l < count; ++l, record += PROFILE_RECORD_SIZE) {
            short *row = profileScores + l * profileRowSize;
            for (size_t a = 0; a < PROFILE_AA_SIZE; ++a) {
                // The score bytes are signed: 0xFC is read as -4, not 252.
                row[a] = static_cast<signed char>(record[a]);
            }
            // Codes beyond the alphabet in a damaged entry are read as X.
            codes[l] = (record[20] < alphabetCodes) ? record[20] : xCode;
            consensusCodes[l] = (record[21] < alphabetCodes) ? record[21] : xCode;
            // The byte is a logarithm in steps of 1/64 shifted by one: 1 gives exponent 0, 65
            // gives exponent 1 and 129 gives exponent 2, so the values stand for about 1, 2 and 4.
            neffPerPosition[l] = fastPow2(static_cast<float>(static_cast<int>(record[22]) - 1) * 0.015625f);
        }
    }
    length = static_cast<int>(l);

    const size_t alphabet = static_cast<size_t>(matrix->alphabetSize);
    for (size_t k = 0; k < l; ++k) {
        const short *row = profileScores + k * profileRowSize;
        for (size_t a = 0; a < PROFILE_AA_SIZE; ++a) {
            // The stride is the current length l, not maxLen, so readers must index with the same
            // length. At length 100, letter 3 at position 5 is cell 305. Integer division cuts
            // toward zero: -7 becomes -1 and 127 becomes 31.
            alignmentProfile[a * l + k] = static_cast<int8_t>(row[a] / 4);
        }
    }
    if (alphabet != PROFILE_AA_SIZE && alphabet > 0) {
        // The last letter has no score in the record. Its row is cleared for each entry because
        // the stride changes with l, and the bytes may hold scores of an earlier, longer entry.
        // With 21 letters and length 100 this is cells 2000 to 2099.
        memset(alignmentProfile + (alphabet - 1) * l, 0, l);
    }

    if (kmerSize != 0 && l >= 1) {
        unsigned int indices[PROFILE_AA_SIZE];
        for (size_t k = 0; k < l; ++k) {
            short *row = profileScores + k * profileRowSize;
            for (unsigned int a = 0; a < PROFILE_AA_SIZE; ++a) {
                // The identity order is set again for each row, so that after the sort indices[r]
                // names the letter whose score has rank r.
                indices[a] = a;
            }
            Util::rankedDescSort20(row, indices);
            int *ranked = profileRankedIndices + k * profileRowSize;
            for (size_t a = 0; a < PROFILE_AA_SIZE; ++a) {
                ranked[a] = static_cast<int>(indices[a]);
            }
        }
    }
}

// Moves one position on and returns the shared window buffer. When the pattern no longer fits it
// returns null and leaves kmerPosition alone, so repeated calls keep returning null. For length 10
// and span 5, positions 0 to 5 are visited.
const unsigned char *Sequence::nextKmer() {
    const long long p = static_cast<long long>(kmerPosition) + 1;
    if (spacedPatternSize == 0 || p + spacedPatternSize > static_cast<long long>(length)) {
        return nullptr;
    }
    kmerPosition = static_cast<int>(p);
    for (unsigned int i = 0; i < kmerSize; ++i) {
        // At position 7 with offsets 0, 1, 2, 4, the window takes codes 7, 8, 9 and 11.
        kmerWindow[i] = codes[p + kmerPatternPositions[i]];
    }
    unsigned int mask = 0;
    for (unsigned int block = 0; block < kmerWindowBlocks; ++block) {
        const unsigned char *bytes = kmerWindow + block * 32;
        unsigned int blockMask = 0;
        for (unsigned int i = 0; i < 32; ++i) {
            // Sets bit i where the window holds X: an X in third place gives mask 4. Blocks are
            // merged with OR, so positions 0 and 32 share a bit, and a nonzero mask says that an X
            // is present. The zero padding adds no bits as long as xCode is not 0.
            blockMask |= static_cast<unsigned int>(bytes[i] == xCode) << i;
        }
        mask |= blockMask;
    }
    kmerXMask = mask;
    if (isProfile()) {
        nextProfileKmer();
        // A profile k-mer is described by profileKmerRows, so the caller gets a window of zeros.
        // Clearing has to come after the mask, which is computed from the residue codes.
        memset(kmerWindow, 0, kmerSize);
    }
    return kmerWindow;
}

// Copies no scores, only repoints the slots at the rows under the pattern. It relies on nextKmer
// having set kmerPosition to a place where the whole pattern fits.
void Sequence::nextProfileKmer() {
    for (unsigned int j = 0; j < kmerSize; ++j) {
        const size_t row = static_cast<size_t>(kmerPosition) + kmerPatternPositions[j];
        profileKmerRows[j]->score = profileScores + row * profileRowSize;
        profileKmerRows[j]->index = reinterpret_cast<unsigned int *>(profileRankedIndices + row * profileRowSize);
    }
}

// Reverses in place by swapping ends, so the middle of an odd length stays put. kmerPosition is
// not touched; call resetCurrPos to step from the start again.
void Sequence::reverse() {
    const size_t l = static_cast<size_t>(length);
    if (isProfile()) {
        for (size_t i = 0; i < l / 2; ++i) {
            short *a = profileScores + i * profileRowSize;
            short *b = profileScores + (l - 1 - i) * profileRowSize;
            int *ra = profileRankedIndices + i * profileRowSize;
            int *rb = profileRankedIndices + (l - 1 - i) * profileRowSize;
            // Scores and ranked letters must move together, or a rank would name the wrong letter.
            for (size_t k = 0; k < profileRowSize; ++k) {
                std::swap(a[k], b[k]);
                std::swap(ra[k], rb[k]);
            }
        }
        // Each letter row is reversed within its own stretch of l cells. The cleared last row
        // reads the same both ways and needs no swap.
        for (size_t letter = 0; letter < PROFILE_AA_SIZE; ++letter) {
            int8_t *row = alignmentProfile + letter * l;
            for (size_t i = 0; i < l / 2; ++i) {
                std::swap(row[i], row[l - 1 - i]);
            }
        }
    }
    for (size_t i = 0; i < l / 2; ++i) {
        std::swap(codes[i], codes[l - 1 - i]);
    }
}

void Sequence::print() {
    printf("Sequence ID %zu\n", id);
    for (int i = 0; i < length; ++i) {
        putchar(matrix->codeToLetter[codes[i]]);
    }
    putchar('\n');
}

// Needs a mapped profile, since the score and Neff buffers exist only for that type. The scores
// shown are the quartered values of alignmentProfile, not the raw record bytes.
void Sequence::printPSSM() {
    printf("Query profile of sequence %d\n", dbKey);
    printf("Pos ");
    for (size_t a = 0; a < PROFILE_AA_SIZE; ++a) {
        printf("%3c ", matrix->codeToLetter[a]);
    }
    printf("Neff \n");
    for (int i = 0; i < length; ++i) {
        printf("%3d ", i);
        for (size_t a = 0; a < PROFILE_AA_SIZE; ++a) {
            printf("%3d ", alignmentProfile[a * static_cast<size_t>(length) + i]);
        }
        printf("%.1f\n", neffPerPosition[i]);
    }
}

void Sequence::printProfile() const {
    printf("Query profile of sequence %d\n", dbKey);
    printf("Pos ");
    for (size_t a = 0; a < PROFILE_AA_SIZE; ++a) {
        printf("%6c ", matrix->codeToLetter[a]);
    }
    printf("\n");
    for (int i = 0; i < length; ++i) {
        printf("%3d ", i);
        for (size_t a = 0; a < PROFILE_AA_SIZE; ++a) {
            printf("%6d ", alignmentProfile[a * static_cast<size_t>(length) + i]);
        }
        printf("\n");
    }
}

// Here length counts bytes, not records, and an incomplete record at the end is ignored: 60 bytes
// give 2 letters. Offset 0 picks the residue byte and offset 1 the consensus byte. Letters are
// appended, so out keeps what it held before.
void extractProfileData(const char *entry, size_t length, const BaseMatrix &matrix, int offset, std::string &out) {
    const size_t records = length / Sequence::PROFILE_RECORD_SIZE;
    for (size_t i = 0; i < records; ++i) {
        const unsigned char code = static_cast<unsigned char>(entry[i * Sequence::PROFILE_RECORD_SIZE + 20 + offset]);
        out.push_back(matrix.codeToLetter[code]);
    }
}

void Sequence::extractProfileSequence(const char *entry, size_t length, const BaseMatrix &matrix, std::string &out) {
    extractProfileData(entry, length, matrix, 0, out);
}

void Sequence::extractProfileConsensus(const char *entry, size_t length, const BaseMatrix &matrix, std::string &out) {
    extractProfileData(entry, length, matrix, 1, out);
}
