// ORF scanning and the ORF header line.
#include "Orf.h"

#include "Debug.h"
#include "Itoa.h"
#include "TranslateNucl.h"
#include "Util.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Finds open reading frames on both strands of a nucleotide sequence, and writes and reads the
// header line that records where a piece lies. setSequence has to succeed first: it stores a
// cleaned forward copy and its reverse complement, each closed by guard bytes. findAll scans
// either copy with the same codon loop, and getSequence points at a found range in the matching
// copy. The scan uses a codon buffer held by the object, so two threads must not share one. The
// header functions are static and need none of this state.
const size_t INITIAL_BUFFER = 32000;
// Room behind each strand, because findForward reads past the last base to detect the end of a
// frame.
const size_t GUARD = 8;
const char GUARD_BYTE = 127;
const size_t MAX_CODONS = 8;

// Complement by letter, with '.' for every byte that is not a listed nucleotide letter;
// setSequence and the gap count rely on that mark.
struct ComplementTable {
    unsigned char table[256];
    ComplementTable() {
        memset(table, '.', sizeof(table));
        const char *pairs = "ATCGGCTAUARYYRSSWWKMMKBVVBDHHDNN";
        for (const char *p = pairs; *p != '\0'; p += 2) {
            table[static_cast<unsigned char>(p[0])] = static_cast<unsigned char>(p[1]);
            table[static_cast<unsigned char>(p[0] | 0x20)] = static_cast<unsigned char>(p[1] | 0x20);
        }
    }
};

const ComplementTable COMPLEMENT;

char *alignedBuffer(size_t size) {
    char *p = static_cast<char *>(mem_align(32, size));
    return p;
}

// Codon letters of a codon index (first base index/16, then /4 mod 4, then mod 4;
// digits T C A G).
void codonLetters(int index, char *out) {
    const char *bases = "TCAG";
    // Index 35 is 2*16 + 0*4 + 3 and gives A, T, G; index 10 gives T, A, A.
    out[0] = bases[(index >> 4) & 3];
    out[1] = bases[(index >> 2) & 3];
    out[2] = bases[index & 3];
    out[3] = '\0';
}

// Slots lie 4 bytes apart. The comparison is exact, so the caller upper-cases the codon first; a
// guard byte matches nothing.
bool matchesAny(const char *table, size_t count, const char *codon) {
    for (size_t i = 0; i < count; ++i) {
        const char *slot = table + 4 * i;
        if (slot[0] == codon[0] && slot[1] == codon[1] && slot[2] == codon[2]) {
            return true;
        }
    }
    return false;
}

} // namespace

const unsigned char *Orf::iupacReverseComplementTable = COMPLEMENT.table;

Orf::Orf(unsigned int translationTable, bool useAllTableStarts)
    : sequenceLength(0), sequence(nullptr), reverseComplement(nullptr), bufferSize(INITIAL_BUFFER), stopCodons(nullptr),
      codon(nullptr), stopCodonCount(0), startCodons(nullptr), startCodonCount(0) {
    TranslateNucl translate(static_cast<TranslateNucl::GenCode>(translationTable));
    stopCodons = alignedBuffer(64);
    startCodons = alignedBuffer(64);
    memset(stopCodons, 0, 64);
    memset(startCodons, 0, 64);
    if (translate.stopCodons.size() > MAX_CODONS) {
        Debug(Debug::ERROR) << "Invalid translation table with more than 8 stop codons.";
        EXIT(EXIT_FAILURE);
    }
    for (int index : translate.stopCodons) {
        codonLetters(index, stopCodons + 4 * stopCodonCount++);
    }
    if (useAllTableStarts) {
        if (translate.startCodons.size() > MAX_CODONS) {
            Debug(Debug::ERROR) << "Invalid translation table with more than 8 start codons.";
            EXIT(EXIT_FAILURE);
        }
        for (int index : translate.startCodons) {
            codonLetters(index, startCodons + 4 * startCodonCount++);
        }
    } else {
        memcpy(startCodons, "ATG", 4);
        startCodonCount = 1;
    }
    codon = alignedBuffer(64);
    memset(codon, 0, 64);
    sequence = alignedBuffer(bufferSize);
    reverseComplement = alignedBuffer(bufferSize);
}

Orf::~Orf() {
    free(sequence);
    free(reverseComplement);
    free(stopCodons);
    free(startCodons);
    free(codon);
}

// Returns false for fewer than three bases and then keeps the earlier sequence. Otherwise both
// strands are replaced, and pointers from getSequence must no longer be used.
bool Orf::setSequence(const char *bases, size_t length) {
    if (length < 3) {
        return false;
    }
    if (length + GUARD > bufferSize) {
        free(sequence);
        free(reverseComplement);
        bufferSize = length + GUARD;
        sequence = alignedBuffer(bufferSize);
        reverseComplement = alignedBuffer(bufferSize);
    }
    sequenceLength = length;
    for (size_t i = 0; i < length; ++i) {
        const char c = bases[i];
        sequence[i] = (c == 'U') ? 'T' : (c == 'u') ? 't' : c;
    }
    for (size_t i = 0; i < length; ++i) {
        // Reads the converted copy backwards: AUGC is stored as ATGC forward and GCAT here. Bytes
        // without a complement, such as X, become N.
        const unsigned char c = iupacReverseComplementTable[static_cast<unsigned char>(sequence[length - 1 - i])];
        reverseComplement[i] = (c == '.') ? 'N' : static_cast<char>(c);
    }
    memset(sequence + length, GUARD_BYTE, GUARD);
    memset(reverseComplement + length, GUARD_BYTE, GUARD);
    return true;
}

// Appends to result without clearing it. The frame arguments are bit masks of Frame, and zero
// skips that strand. Minus-strand positions count along the reverse complement and are not turned
// back into forward positions.
void Orf::findAll(std::vector<SequenceLocation> &result, size_t minLength, size_t maxLength, size_t maxGaps,
                  unsigned int forwardFrames, unsigned int reverseFrames, unsigned int startMode) {
    if (forwardFrames != 0) {
        findForward(sequence, sequenceLength, result, minLength, maxLength, maxGaps, forwardFrames, startMode,
                    STRAND_PLUS);
    }
    if (reverseFrames != 0) {
        findForward(reverseComplement, sequenceLength, result, minLength, maxLength, maxGaps, reverseFrames, startMode,
                    STRAND_MINUS);
    }
}

// Per frame f (positions j with j mod 3 == f) a small state machine: each frame starts
// inside an ORF beginning at f; start events (by mode) open one, stop codons and the
// last complete codon of the frame close it. Lengths count codons without the stop.
void Orf::findForward(const char *bases, size_t length, std::vector<SequenceLocation> &result, size_t minLength,
                      size_t maxLength, size_t maxGaps, unsigned int frames, unsigned int startMode, Strand strand) {
    const unsigned int frameBits[3] = {FRAME_1, FRAME_2, FRAME_3};
    // Frames begin open but not started, so an ORF that runs in from the sequence edge is reported
    // from base f with hasIncompleteStart set.
    bool inside[3] = {true, true, true};
    bool started[3] = {false, false, false};
    size_t from[3] = {0, 1, 2};
    size_t gaps[3] = {0, 0, 0};
    size_t codons[3] = {0, 0, 0};
    const unsigned char *complement = iupacReverseComplementTable;

    // The length test comes first because length - 2 would wrap for shorter input. A length of 4
    // gives one block, j = 0, 1, 2, one position per frame.
    for (size_t block = 0; length >= 3 && block < length - 2; block += 3) {
        for (size_t j = block; j < block + 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                const char b = bases[j + k];
                // Clears the ASCII case bit for matching but keeps the guard, which would
                // otherwise turn from 127 into 95 and go unnoticed.
                codon[k] = (b == GUARD_BYTE) ? b : static_cast<char>(b & ~0x20);
            }
            const size_t f = j % 3;
            if ((frames & frameBits[f]) == 0) {
                continue;
            }
            const bool codonComplete = codon[0] != GUARD_BYTE && codon[1] != GUARD_BYTE && codon[2] != GUARD_BYTE;
            // Last means that the next codon of this frame would touch the guard. With 10 bases,
            // frame 0 ends at j = 6, since position 10 is a guard byte. Testing codonComplete
            // first keeps the lookahead within the guard bytes.
            const bool isLast = codonComplete && (bases[j + 3] == GUARD_BYTE || bases[j + 4] == GUARD_BYTE ||
                                                  bases[j + 5] == GUARD_BYTE);
            const bool isStart = matchesAny(startCodons, startCodonCount, codon);
            const bool isStop = matchesAny(stopCodons, stopCodonCount, codon);

            bool startEvent;
            if (startMode == START_TO_STOP) {
                startEvent = !inside[f] && isStart;
            } else if (startMode == ANY_TO_STOP) {
                startEvent = !inside[f];
            } else {
                // Each further start codon reopens the ORF, which leaves the last one before the
                // stop.
                startEvent = isStart;
            }
            if (startEvent) {
                inside[f] = true;
                started[f] = true;
                from[f] = j;
                gaps[f] = 0;
                codons[f] = 0;
            }
            if (!inside[f]) {
                continue;
            }
            if (!isStop) {
                codons[f] += 1;
            }
            // Counts a codon once however many unknown bases it has, so maxGaps is a number of
            // codons. N needs its own test because the table maps it to N, not to '.'.
            for (int k = 0; k < 3; ++k) {
                const unsigned char c = static_cast<unsigned char>(codon[k]);
                if (c == 'N' || complement[c] == '.') {
                    gaps[f] += 1;
                    break;
                }
            }
            if (!isLast && !isStop) {
                continue;
            }
            inside[f] = false;
            // Drops an ORF that holds nothing but its stop. This also protects the subtraction
            // below: a stop at j = 0 would make j - 1 wrap.
            if (codons[f] == 0) {
                continue;
            }
            // The end is inclusive and leaves out the stop. In ATGAAATAA the stop at j = 6 gives
            // 5; in ATGAAA the last codon at j = 3 has no stop and also gives 5.
            const size_t to = (isLast && !isStop) ? j + 2 : j - 1;
            if (gaps[f] <= maxGaps && codons[f] >= minLength && codons[f] <= maxLength) {
                result.emplace_back(0, from[f], to, !started[f], !isStop, strand);
            }
        }
    }
}

// Points into the strand buffer without copying. The bases are not NUL-terminated, so the returned
// length is needed; from must not exceed to.
std::pair<const char *, size_t> Orf::getSequence(const SequenceLocation &location) const {
    const char *bases = (location.strand == STRAND_PLUS) ? sequence : reverseComplement;
    return std::make_pair(bases + location.from, location.to - location.from + 1);
}

// The longest line has three 10-digit numbers, two tabs, a sign, a flag, a line feed and the NUL:
// 36 bytes.
size_t Orf::writeOrfHeader(char *buffer, unsigned int key, size_t fromPos, size_t toPos, bool hasIncompleteStart,
                           bool hasIncompleteEnd) {
    const uint32_t from32 = static_cast<uint32_t>(fromPos);
    const uint32_t to32 = static_cast<uint32_t>(toPos);
    // The returned pointer lies behind the NUL just written, so each write to p - 1 below replaces
    // that NUL with a separator.
    char *p = Itoa::u32toa_sse2(key, buffer);
    *(p - 1) = '\t';
    p = Itoa::u32toa_sse2(from32, p);
    *(p - 1) = (fromPos < toPos) ? '+' : '-';
    // Stores the distance, one less than the number of bases: from 10 to 4 is written as 10-6 and
    // covers 7 bases.
    const uint32_t diff = (fromPos < toPos) ? to32 - from32 : from32 - to32;
    p = Itoa::u32toa_sse2(diff, p);
    if (hasIncompleteStart || hasIncompleteEnd) {
        *(p - 1) = '\t';
        *p++ = static_cast<char>('0' + (hasIncompleteStart ? 1 : 0) + (hasIncompleteEnd ? 2 : 0));
        *p++ = '\n';
    } else {
        *(p - 1) = '\n';
    }
    *p = '\0';
    return static_cast<size_t>(p - buffer);
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the run of digits at p as an unsigned 32-bit number (wrapping like the writer).
uint32_t readNumber(const char *&p) {
    uint32_t value = 0;
    while (isDigit(*p)) {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    return value;
}

} // namespace

Orf::SequenceLocation Orf::parseOrfHeader(const char *data) {
    SequenceLocation location;
    // UINT32_MAX marks a line that could not be read; each early return below leaves it in place.
    location.id = UINT32_MAX;
    if (data == nullptr || *data == '\n' || *data == '\0') {
        return location;
    }
    const char *words[255];
    size_t count = 0;
    const char *p = data;
    while (count < 255) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\n' || *p == '\0') {
            // A line that ends in blanks starts one further (empty) word.
            if (p > data && (p[-1] == ' ' || p[-1] == '\t') && count > 0) {
                words[count++] = p;
            }
            break;
        }
        words[count++] = p;
        while (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\0')
            ++p;
    }
    if (count < 2) {
        return location;
    }
    const char *second = words[1];
    const char *q = second;
    if (!isDigit(*q)) {
        return location;
    }
    const uint32_t from = readNumber(q);
    const char sign = *q;
    if (sign != '+' && sign != '-') {
        return location;
    }
    ++q;
    if (!isDigit(*q)) {
        return location;
    }
    const uint32_t diff = readNumber(q);
    const char *first = words[0];
    location.id = readNumber(first);
    location.from = from;
    location.to = (sign == '+') ? static_cast<uint32_t>(from + diff) : static_cast<uint32_t>(from - diff);
    location.hasIncompleteStart = false;
    location.hasIncompleteEnd = false;
    // The flag counts only as the third and last word: 1 for the start, 2 for the end, 3 for both.
    if (count == 3 && isDigit(*words[2])) {
        const char *third = words[2];
        const uint32_t flag = readNumber(third);
        location.hasIncompleteStart = (flag == 1 || flag == 3);
        location.hasIncompleteEnd = (flag == 2 || flag == 3);
    }
    location.strand = (location.to < location.from) ? STRAND_MINUS : STRAND_PLUS;
    return location;
}

// Describes the ORF as a match of its whole length, 0 to n - 1, on the contig named in its header.
// On the minus strand from stays above to.
AlignmentResult Orf::getFromDatabase(size_t id, DBReader<unsigned int> &contigs, DBReader<unsigned int> &orfHeaders,
                                     int thread) {
    const SequenceLocation location = parseOrfHeader(orfHeaders.getData(id, thread));
    const size_t contigId = contigs.getId(location.id);
    const size_t contigLength = contigs.getSeqLen(contigId);
    if (contigLength < 2) {
        Debug(Debug::ERROR) << "Invalid contig record has less than two bytes";
        EXIT(EXIT_FAILURE);
    }
    const size_t from = location.from;
    const size_t to = location.to;
    const int n = static_cast<int>(((from > to) ? from - to : to - from) + 1);
    return AlignmentResult(location.id, 1, 1.0f, 0.0f, 1.0f, 0.0, n, 0, n - 1, n, static_cast<int>(from),
                           static_cast<int>(to), static_cast<int>(contigLength), "");
}
