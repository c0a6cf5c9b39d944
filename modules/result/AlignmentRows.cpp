// Alignment rows and set tables for the result conversion.
#include "result/AlignmentRows.h"

#include "Debug.h"
#include "MemoryMapped.h"
#include "Orf.h"
#include "TranslateNucl.h"

#include <vector>

// Checks and prints the rows of a pairwise alignment and loads the key-to-set and set-to-name
// tables. For a row the order matters: rowResidueCount tells how many residues it consumes (for
// MMIIM the query row 5, the target row 3), rowFitsSequence decides from that number whether the
// reads stay inside the sequence, and only then may printSeqBasedOnAln walk the backtrace, because
// printRow indexes without checks. Both table readers go through forEachTableLine, which maps the
// file, splits its lines and hands them to a callback.
size_t rowResidueCount(const std::string &backtrace, bool targetRow) {
    const char skipped = targetRow ? 'I' : 'D';
    size_t n = 0;
    for (char c : backtrace) {
        n += (c == 'M' || c == 'I' || c == 'D') && c != skipped;
    }
    return n;
}

bool rowFitsSequence(size_t seqLen, int offset, size_t residues, bool reverse, bool translate, bool wrapped) {
    // Nothing is read for a row of gaps alone, so it fits at any offset, even a negative one.
    if (residues == 0) {
        return true;
    }
    if (offset < 0) {
        return false;
    }
    // Translation switches wrapping off here, just as printSeqBasedOnAln passes a wrap of 0 when
    // translating.
    if (wrapped && !translate) {
        seqLen *= 2;
    }
    const size_t letters = residues * (translate ? 3 : 1);
    const size_t start = static_cast<size_t>(offset);
    if (reverse) {
        // Positions start down to 0 give start + 1 letters: 3 translated residues from offset 8
        // need 9 letters and just fit, from offset 7 they do not.
        return start < seqLen && letters <= start + 1;
    }
    return start + letters <= seqLen;
}

namespace {
inline char complement(char c) {
    // The cast keeps the table index from going negative where char is signed.
    return static_cast<char>(Orf::iupacReverseComplementTable[static_cast<unsigned char>(c)]);
}

template <bool TARGET_ROW>
void printRow(std::string &out, const char *seq, unsigned int offset, const std::string &backtrace, bool reverse,
              bool translate, const TranslateNucl &translateNucl, long wrapLength) {
    const long step = translate ? 3 : 1;
    const char consuming = TARGET_ROW ? 'D' : 'I';
    const char gapped = TARGET_ROW ? 'I' : 'D';
    // Counts the letters consumed so far; gap columns leave it unchanged.
    long p = 0;
    for (char c : backtrace) {
        if (c == gapped) {
            out.push_back('-');
            continue;
        }
        if (c != 'M' && c != consuming) {
            continue;
        }
        long at = reverse ? static_cast<long>(offset) - p : static_cast<long>(offset) + p;
        // One subtraction is enough, as checked positions stay below twice the length: with length
        // 10, a reverse walk from 12 reads 2, 1, 0, then 9.
        if (wrapLength > 0 && at >= wrapLength) {
            at -= wrapLength;
        }
        if (!translate) {
            out.push_back(reverse ? complement(seq[at]) : seq[at]);
        } else if (!reverse) {
            out.push_back(translateNucl.translateSingleCodon(seq + at));
        } else {
            // On the reverse strand the codon runs downwards from the walk position, each letter
            // complemented.
            const char codon[3] = {complement(seq[at]), complement(seq[at - 1]), complement(seq[at - 2])};
            out.push_back(translateNucl.translateSingleCodon(codon));
        }
        p += step;
    }
}

// Splits a line at runs of blanks and tabs; at most 255 words are looked at.
size_t splitWords(const char *line, const char *end, const char **words, size_t maxWords) {
    size_t n = 0;
    const char *p = line;
    while (p < end && n < maxWords) {
        while (p < end && (*p == ' ' || *p == '\t')) {
            ++p;
        }
        if (p >= end) {
            break;
        }
        words[n++] = p;
        while (p < end && *p != ' ' && *p != '\t') {
            ++p;
        }
    }
    return n;
}

// Stops at the first character that is no digit: "12ab" gives 12, and a word without leading
// digits gives 0.
unsigned int leadingNumber(const char *p, const char *end) {
    unsigned int v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<unsigned int>(*p - '0');
        ++p;
    }
    return v;
}

// Calls onLine(words, count, lineEnd) for every line of a mapped table file;
// lines with fewer than minWords words are reported and skipped.
template <typename F> void forEachTableLine(const std::string &file, size_t minWords, F onLine) {
    if (file.empty()) {
        return;
    }
    MemoryMapped map;
    if (!map.open(file, 0, MemoryMapped::HintSequential)) {
        return;
    }
    const char *data = reinterpret_cast<const char *>(map.getData());
    const char *const end = data + map.size();
    const char *p = data;
    const char *words[255];
    while (p < end && *p != '\0') {
        const char *lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\0') {
            ++lineEnd;
        }
        const size_t n = splitWords(p, lineEnd, words, 255);
        if (n < minWords) {
            Debug(Debug::WARNING) << "Not enough columns in lookup file " << file << "\n";
        } else {
            onLine(words, lineEnd);
        }
        // Steps over a line feed; at a NUL or the end of the map p stays there and the loop ends.
        p = (lineEnd < end && *lineEnd == '\n') ? lineEnd + 1 : lineEnd;
    }
    map.close();
}
} // namespace

void printSeqBasedOnAln(std::string &out, const char *seq, unsigned int offset, const std::string &backtrace,
                        bool targetRow, bool reverse, bool translate, const TranslateNucl &translateNucl,
                        size_t wrapLength) {
    const long wrap = translate ? 0 : static_cast<long>(wrapLength);
    if (targetRow) {
        printRow<true>(out, seq, offset, backtrace, reverse, translate, translateNucl, wrap);
    } else {
        printRow<false>(out, seq, offset, backtrace, reverse, translate, translateNucl, wrap);
    }
}

std::map<unsigned int, unsigned int> readKeyToSet(const std::string &file) {
    std::map<unsigned int, unsigned int> table;
    forEachTableLine(file, 3, [&table](const char **words, const char *lineEnd) {
        // emplace keeps the first entry when a key occurs twice.
        table.emplace(leadingNumber(words[0], lineEnd), leadingNumber(words[2], lineEnd));
    });
    return table;
}

std::map<unsigned int, std::string> readSetToSource(const std::string &file) {
    std::map<unsigned int, std::string> table;
    forEachTableLine(file, 2, [&table](const char **words, const char *lineEnd) {
        // The name runs to the line end, not to the next blank, so names with spaces stay whole.
        table.emplace(leadingNumber(words[0], lineEnd), std::string(words[1], lineEnd));
    });
    return table;
}
