// General helpers shared by every module: value-to-text conversion (SSTR),
// the identity column writer, text field parsing, machine queries (memory,
// pages, cache, threads), the memory budget left after database readers and
// writers, the coverage and identity rules of -c, --cov-mode and
// --seq-id-mode, readers of .source/.lookup and _mapping companions, the
// ranked sort of profile scores and the reverse complement of packed k-mers.
//
// The functions used per line or per pair (key and column readers, coverage
// tests, the ranked sort, the reverse complement) are defined inline here;
// the rest lives in Util.cpp, UtilSystem.cpp and UtilReaders.cpp.
#ifndef QUELMO_UTIL_H
#define QUELMO_UTIL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Itoa.h"

// ---------------------------------------------------------------------------
// SSTR: the text of a value. Only the specialisations below exist; any other
// type is refused at compile time, so a new type is converted on purpose.
// ---------------------------------------------------------------------------
template <typename T> struct SstrUnsupportedType : std::false_type {};

template <typename T> std::string SSTR(T) {
    static_assert(SstrUnsupportedType<T>::value, "SSTR has no conversion for this type; cast to a supported one");
    return std::string();
}

template <typename T> std::string SSTR(T, int precision) {
    static_assert(SstrUnsupportedType<T>::value, "SSTR with a precision converts only float and double");
    (void)precision;
    return std::string();
}

namespace sstr_detail {
inline std::string fromSigned32(int value) {
    char buffer[16];
    char *end = Itoa::i32toa_sse2(value, buffer);
    return std::string(buffer, end - 1);
}

inline std::string fromSigned64(long long value) {
    char buffer[24];
    char *end = Itoa::i64toa_sse2(value, buffer);
    return std::string(buffer, end - 1);
}

inline std::string fromUnsigned32(uint32_t value) {
    char buffer[16];
    char *end = Itoa::u32toa_sse2(value, buffer);
    return std::string(buffer, end - 1);
}

inline std::string fromUnsigned64(uint64_t value) {
    char buffer[24];
    char *end = Itoa::u64toa_sse2(value, buffer);
    return std::string(buffer, end - 1);
}

std::string fromFloat(float value, int precision);
std::string fromDouble(double value, int precision);
} // namespace sstr_detail

template <> inline std::string SSTR(char x) {
    return std::string(1, x);
}
template <> inline std::string SSTR(std::string x) {
    return x;
}
template <> inline std::string SSTR<const std::string &>(const std::string &x) {
    return x;
}
// A missing name (a reader over an index block has none) is shown as such:
// an error message must not become an exception.
template <> inline std::string SSTR(const char *x) {
    return x != nullptr ? std::string(x) : std::string("(none)");
}
template <> inline std::string SSTR(char *x) {
    return SSTR(static_cast<const char *>(x));
}
template <> inline std::string SSTR(bool x) {
    return x ? std::string("1") : std::string("0");
}
template <> inline std::string SSTR(short x) {
    return sstr_detail::fromSigned32(x);
}
template <> inline std::string SSTR(int x) {
    return sstr_detail::fromSigned32(x);
}
template <> inline std::string SSTR(unsigned short x) {
    return sstr_detail::fromUnsigned32(x);
}
template <> inline std::string SSTR(unsigned int x) {
    return sstr_detail::fromUnsigned32(x);
}
template <> inline std::string SSTR(long x) {
    return sstr_detail::fromSigned64(x);
}
template <> inline std::string SSTR(long long x) {
    return sstr_detail::fromSigned64(x);
}
template <> inline std::string SSTR(unsigned long x) {
    return sstr_detail::fromUnsigned64(x);
}
template <> inline std::string SSTR(unsigned long long x) {
    return sstr_detail::fromUnsigned64(x);
}
// float: fixed point, three decimals ("{:.3f}"); double: "{:.3E}".
template <> inline std::string SSTR(float x) {
    return sstr_detail::fromFloat(x, 3);
}
template <> inline std::string SSTR(double x) {
    return sstr_detail::fromDouble(x, 3);
}
template <> inline std::string SSTR(float x, int precision) {
    return sstr_detail::fromFloat(x, precision);
}
template <> inline std::string SSTR(double x, int precision) {
    return sstr_detail::fromDouble(x, precision);
}

// Aligned block from posix_memalign, released with free; a failed allocation
// ends the process with status 3.
void *mem_align(size_t alignment, size_t size);

class Util {
  public:
    // ---- value-to-text -----------------------------------------------------
    // Sequence identity with three decimals, truncated ("0.999" for 0.9999;
    // "1.000" only for 1.0). Writes a NUL and returns one past it.
    static char *fastSeqIdToBuffer(float seqId, char *buffer);

    // ---- temporary per-split database names --------------------------------
    static std::pair<std::string, std::string> createTmpFileNames(const std::string &db, const std::string &dbIndex,
                                                                  int numberOfFile);

    // ---- text fields ---------------------------------------------------------
    static bool isFieldEnd(char c) { return c == '\t' || c == '\n' || c == ' ' || c == '\0'; }

    // Copies the leading key of a line (up to TAB, LF, space or NUL) into a
    // buffer of keySize bytes and returns the buffer. A key that does not fit
    // with its NUL ends the process instead of overflowing the buffer.
    static char *parseKey(const char *line, char *key, size_t keySize) {
        size_t i = 0;
        while (!isFieldEnd(line[i])) {
            if (i + 1 >= keySize) {
                fieldTooLong("Key", 0, keySize);
            }
            key[i] = line[i];
            i++;
        }
        if (keySize == 0) {
            fieldTooLong("Key", 0, keySize);
        }
        key[i] = '\0';
        return key;
    }
    template <size_t N> static char *parseKey(const char *line, char (&key)[N]) { return parseKey(line, key, N); }

    // Column `column` (from 0; runs of spaces and TABs separate columns) into a
    // buffer of bufferSize bytes; an absent column is the empty string. A
    // column that does not fit ends the process.
    static void parseByColumnNumber(const char *line, char *buffer, size_t bufferSize, int column);
    template <size_t N> static void parseByColumnNumber(const char *line, char (&buffer)[N], int column) {
        parseByColumnNumber(line, buffer, N, column);
    }

    // First line of data without its LF, cut to bufferLength - 1 characters;
    // true when it fitted whole.
    static bool getLine(const char *data, size_t dataLength, char *buffer, size_t bufferLength);

    // Non-empty pieces of text between any of the delimiter characters.
    static std::vector<std::string> split(const std::string &text, const std::string &delimiters);

    // Start and end (exclusive) of the identifier in a FASTA header, or
    // (npos, npos).
    static std::pair<size_t, size_t> getFastaHeaderPosition(const std::string &header);
    static std::string parseFastaHeader(const char *header);
    static std::string removeWhiteSpace(std::string text);
    // The text before the first space (all of it when there is none).
    static std::string removeAfterFirstSpace(const std::string &text);

    // ---- memory, processors, threads ---------------------------------------
    static size_t countLines(const char *data, size_t length);
    static size_t ompCountLines(const char *data, size_t length, unsigned int threads);
    static int omp_thread_count();
    // Default of --threads: the leading digits of QUELMO_NUM_THREADS, else the
    // online processors. A value without a positive leading number gets a
    // warning and the processor count.
    static int defaultThreadCount();
    static int onlineProcessorCount();
    static size_t getPageSize();
    static size_t getTotalMemoryPages();
    static size_t getTotalSystemMemory();
    static size_t getL2CacheSize();
    // The cache size for a sysconf answer: 262144 when it is 0 or negative.
    static size_t l2CacheSizeFrom(long reported);
    static void decomposeDomain(size_t domainSize, size_t rank, size_t worldSize, size_t *subDomainStart,
                                size_t *subDomainSize);
    static size_t computeMemory(size_t limit);
    static void checkAllocation(void *pointer, std::string message);
    static int touchMemory(const char *data, size_t length);

    // ---- coverage and identity rules ----------------------------------------
    // Length test before aligning: can a pair of lengths q, t pass coverage
    // threshold c under the coverage mode? Ratios are single float divisions.
    static bool canBeCovered(const float covThr, const int covMode, float queryLength, float targetLength) {
        switch (static_cast<unsigned int>(covMode)) {
        case 0:
            return (queryLength / targetLength >= covThr) && (targetLength / queryLength >= covThr);
        case 1:
            return queryLength / targetLength >= covThr;
        case 2:
            return targetLength / queryLength >= covThr;
        case 3: {
            const float ratio = targetLength / queryLength;
            return ratio >= covThr && ratio <= 1.0f;
        }
        case 4: {
            const float ratio = queryLength / targetLength;
            return ratio >= covThr && ratio <= 1.0f;
        }
        case 5: {
            const float shorter = queryLength < targetLength ? queryLength : targetLength;
            const float longer = queryLength < targetLength ? targetLength : queryLength;
            return shorter / longer >= covThr;
        }
        default:
            return true;
        }
    }

    // Coverage test after aligning; the length modes 3 to 5 were judged by
    // canBeCovered and always pass here.
    static bool hasCoverage(float covThr, int covMode, float queryCov, float targetCov) {
        switch (covMode) {
        case 0:
            return queryCov >= covThr && targetCov >= covThr;
        case 1:
            return targetCov >= covThr;
        case 2:
            return queryCov >= covThr;
        default:
            return true;
        }
    }

    // Identity by --seq-id-mode: 0 over the alignment length, 1 over the
    // shorter, 2 over the longer sequence; other modes give 0.
    static float computeSeqId(int seqIdMode, int aaIds, int qLen, int tLen, int alnLen) {
        switch (seqIdMode) {
        case 0:
            return static_cast<float>(aaIds) / static_cast<float>(alnLen);
        case 1:
            return static_cast<float>(aaIds) / static_cast<float>(qLen < tLen ? qLen : tLen);
        case 2:
            return static_cast<float>(aaIds) / static_cast<float>(qLen < tLen ? tLen : qLen);
        default:
            return 0.0f;
        }
    }

    // Coverage mode that keeps its meaning when query and target swap roles.
    static int swapCoverageMode(int covMode);

    // ---- companion file readers ---------------------------------------------
    static std::map<unsigned int, std::string> readLookup(const std::string &file, bool removeSplit);
    static bool readMapping(std::string mappingFilename, std::vector<std::pair<unsigned int, unsigned int>> &mapping);

    // ---- ranking and k-mers ---------------------------------------------------
    // Descending sort of 20 scores, carrying the indices along: Batcher's
    // merge-exchange network for N = 20 (Knuth, TAOCP vol. 3, 5.2.2,
    // Algorithm M), 97 compare-exchanges in the order the algorithm generates
    // them. A step (i, j) swaps only when scores[i] < scores[j].
    static void rankedDescSort20(short *scores, unsigned int *indices) {
#define QUELMO_CX(i, j)                                                                                                \
    if (scores[i] < scores[j]) {                                                                                       \
        const short s = scores[i];                                                                                     \
        scores[i] = scores[j];                                                                                         \
        scores[j] = s;                                                                                                 \
        const unsigned int x = indices[i];                                                                             \
        indices[i] = indices[j];                                                                                       \
        indices[j] = x;                                                                                                \
    }
        QUELMO_CX(0, 16)
        QUELMO_CX(1, 17) QUELMO_CX(2, 18) QUELMO_CX(3, 19) QUELMO_CX(0, 8) QUELMO_CX(1, 9) QUELMO_CX(2, 10) QUELMO_CX(
            3, 11) QUELMO_CX(4, 12) QUELMO_CX(5, 13) QUELMO_CX(6, 14) QUELMO_CX(7, 15) QUELMO_CX(8, 16) QUELMO_CX(9, 17)
            QUELMO_CX(10, 18) QUELMO_CX(11, 19) QUELMO_CX(0, 4) QUELMO_CX(1, 5) QUELMO_CX(2, 6) QUELMO_CX(3, 7)
                QUELMO_CX(8, 12) QUELMO_CX(9, 13) QUELMO_CX(10, 14) QUELMO_CX(11, 15) QUELMO_CX(4, 16) QUELMO_CX(5, 17)
                    QUELMO_CX(6, 18) QUELMO_CX(7, 19) QUELMO_CX(4, 8) QUELMO_CX(5, 9) QUELMO_CX(6, 10) QUELMO_CX(7, 11)
                        QUELMO_CX(12, 16) QUELMO_CX(13, 17) QUELMO_CX(14, 18) QUELMO_CX(15, 19) QUELMO_CX(0, 2)
                            QUELMO_CX(1, 3) QUELMO_CX(4, 6) QUELMO_CX(5, 7) QUELMO_CX(8, 10) QUELMO_CX(9, 11)
                                QUELMO_CX(12, 14) QUELMO_CX(13, 15) QUELMO_CX(16, 18) QUELMO_CX(17, 19) QUELMO_CX(2, 16)
                                    QUELMO_CX(3, 17) QUELMO_CX(2, 8) QUELMO_CX(3, 9) QUELMO_CX(6, 12) QUELMO_CX(7, 13)
                                        QUELMO_CX(10, 16) QUELMO_CX(11, 17) QUELMO_CX(2, 4) QUELMO_CX(3, 5)
                                            QUELMO_CX(6, 8) QUELMO_CX(7, 9) QUELMO_CX(10, 12) QUELMO_CX(11, 13)
                                                QUELMO_CX(14, 16) QUELMO_CX(15, 17) QUELMO_CX(0, 1) QUELMO_CX(2, 3)
                                                    QUELMO_CX(4, 5) QUELMO_CX(6, 7) QUELMO_CX(8, 9) QUELMO_CX(10, 11)
                                                        QUELMO_CX(12, 13) QUELMO_CX(14, 15) QUELMO_CX(16, 17) QUELMO_CX(
                                                            18, 19) QUELMO_CX(1, 16) QUELMO_CX(3, 18) QUELMO_CX(1, 8)
                                                            QUELMO_CX(3, 10) QUELMO_CX(5, 12) QUELMO_CX(7, 14)
                                                                QUELMO_CX(9, 16) QUELMO_CX(11, 18) QUELMO_CX(1, 4)
                                                                    QUELMO_CX(3, 6) QUELMO_CX(5, 8) QUELMO_CX(7, 10)
                                                                        QUELMO_CX(9, 12) QUELMO_CX(11, 14)
                                                                            QUELMO_CX(13, 16) QUELMO_CX(15, 18)
                                                                                QUELMO_CX(1, 2) QUELMO_CX(3, 4)
                                                                                    QUELMO_CX(5, 6) QUELMO_CX(7, 8)
                                                                                        QUELMO_CX(9, 10) QUELMO_CX(
                                                                                            11, 12) QUELMO_CX(13, 14)
                                                                                            QUELMO_CX(15, 16)
                                                                                                QUELMO_CX(17, 18)
#undef QUELMO_CX
    }

    // Reverse complement of a k-mer packed at 2 bits per base (first base in
    // the highest used bits; complement = code XOR 2). Each byte's four codes
    // are reversed and complemented through two nibble tables, the bytes are
    // reversed, and the word is shifted down by 64 - 2k bits.
    static uint64_t revComplement(const uint64_t kmer, const int k) {
        // low nibble (codes c1 c0) -> high nibble (~c0 ~c1), flipping the high
        // bit of each code; high nibble (c3 c2) -> low nibble (~c2 ~c3)
        static const uint8_t lowToHigh[16] = {0xA0, 0xE0, 0x20, 0x60, 0xB0, 0xF0, 0x30, 0x70,
                                              0x80, 0xC0, 0x00, 0x40, 0x90, 0xD0, 0x10, 0x50};
        static const uint8_t highToLow[16] = {0x0A, 0x0E, 0x02, 0x06, 0x0B, 0x0F, 0x03, 0x07,
                                              0x08, 0x0C, 0x00, 0x04, 0x09, 0x0D, 0x01, 0x05};
        uint64_t x = 0;
        for (int b = 0; b < 8; b++) {
            const uint8_t byte = static_cast<uint8_t>(kmer >> (8 * b));
            const uint64_t rev = lowToHigh[byte & 0x0F] | highToLow[byte >> 4];
            x |= rev << (8 * b);
        }
        x = __builtin_bswap64(x);
        return x >> (64 - 2 * k);
    }

  private:
    [[noreturn]] static void fieldTooLong(const char *what, int column, size_t bufferSize);
};

#endif
