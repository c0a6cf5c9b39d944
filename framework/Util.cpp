// Value-to-text conversion of floating-point values, the identity column
// writer, temporary split names, text field parsing and the coverage mode
// swap: the out-of-line half of Util.h.
#include "Util.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "Debug.h"

namespace sstr_detail {
std::string fromFloat(float value, int precision) {
    return fmt::format("{:.{}f}", value, precision);
}

std::string fromDouble(double value, int precision) {
    return fmt::format("{:.{}E}", value, precision);
}
} // namespace sstr_detail

void *mem_align(size_t alignment, size_t size) {
    void *p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0) {
        // Per-thread buffers fail together under an address-space cap: the
        // process must end once, not in exit handlers raced by every thread.
        fputs("mem_align could not allocate memory.\n", stderr);
        quelmoExit(3);
    }
    return p;
}

char *Util::fastSeqIdToBuffer(float seqId, char *buffer) {
    // Values outside 0..1 are clamped, so the field is always five characters.
    if (seqId >= 1.0f) {
        memcpy(buffer, "1.000", 6);
        return buffer + 6;
    }
    int c = (seqId > 0.0f) ? static_cast<int>(seqId * 1000.0f) : 0;
    if (c > 999) {
        c = 999;
    }
    buffer[0] = '0';
    buffer[1] = '.';
    buffer[2] = static_cast<char>('0' + c / 100);
    buffer[3] = static_cast<char>('0' + (c / 10) % 10);
    buffer[4] = static_cast<char>('0' + c % 10);
    buffer[5] = '\0';
    return buffer + 6;
}

std::pair<std::string, std::string> Util::createTmpFileNames(const std::string &db, const std::string &dbIndex,
                                                             int numberOfFile) {
    const std::string suffix = "_tmp_" + SSTR(numberOfFile);
    std::string data = db + suffix;
    std::string index;
    if (dbIndex == db + ".index") {
        index = db + suffix + ".index";
    } else {
        index = dbIndex + suffix;
    }
    return std::make_pair(data, index);
}

void Util::fieldTooLong(const char *what, int column, size_t bufferSize) {
    if (bufferSize == 0) {
        Debug(Debug::ERROR) << what << " cannot be read into a buffer of 0 bytes\n";
    } else if (column > 0) {
        Debug(Debug::ERROR) << what << " " << column << " is longer than " << (bufferSize - 1)
                            << " characters, the most its buffer holds\n";
    } else {
        Debug(Debug::ERROR) << what << " is longer than " << (bufferSize - 1)
                            << " characters, the most its buffer holds\n";
    }
    EXIT(EXIT_FAILURE);
}

void Util::parseByColumnNumber(const char *line, char *buffer, size_t bufferSize, int column) {
    if (bufferSize == 0) {
        fieldTooLong("Column", column, bufferSize);
    }
    const char *p = line;
    bool missing = false;
    if (column <= 0) {
        missing = isFieldEnd(*p);
    }
    for (int i = 0; i < column && !missing; i++) {
        while (!isFieldEnd(*p)) {
            p++;
        }
        if (*p == ' ' || *p == '\t') {
            while (*p == ' ' || *p == '\t') {
                p++;
            }
            if (*p == '\n' || *p == '\0') {
                missing = true;
            }
        } else {
            missing = true;
        }
    }
    if (missing) {
        buffer[0] = '\0';
        return;
    }
    size_t i = 0;
    while (!isFieldEnd(p[i])) {
        if (i + 1 >= bufferSize) {
            fieldTooLong("Column", column, bufferSize);
        }
        buffer[i] = p[i];
        i++;
    }
    buffer[i] = '\0';
}

bool Util::getLine(const char *data, size_t dataLength, char *buffer, size_t bufferLength) {
    // With no room even for the NUL nothing can be stored.
    if (bufferLength == 0) {
        return false;
    }
    size_t lineLength = 0;
    while (lineLength < dataLength && data[lineLength] != '\n' && data[lineLength] != '\0') {
        lineLength++;
    }
    const size_t needed = lineLength + 1;
    const size_t copied = needed < bufferLength ? needed : bufferLength;
    // strncpy semantics: the line, then NUL padding up to `copied` bytes.
    const size_t chars = lineLength < copied ? lineLength : copied;
    memcpy(buffer, data, chars);
    if (chars < copied) {
        memset(buffer + chars, 0, copied - chars);
    }
    buffer[copied - 1] = '\0';
    return bufferLength >= needed;
}

std::vector<std::string> Util::split(const std::string &text, const std::string &delimiters) {
    std::vector<std::string> pieces;
    // Like strtok_r on a private copy up to the first NUL: runs of delimiters
    // count as one and no piece is ever empty.
    const size_t end = strnlen(text.c_str(), text.size());
    const std::string delims(delimiters.c_str());
    size_t pos = 0;
    while (pos < end) {
        while (pos < end && delims.find(text[pos]) != std::string::npos) {
            pos++;
        }
        if (pos >= end) {
            break;
        }
        size_t stop = pos;
        while (stop < end && delims.find(text[stop]) == std::string::npos) {
            stop++;
        }
        pieces.emplace_back(text, pos, stop - pos);
        pos = stop;
    }
    return pieces;
}

namespace {

// Whether the field behind the accession of a tagged header is a second name
// of the same record, so that leaving it out joins no two records: UniProt's
// entry name ("sp|P12345|NAME_HUMAN"), also where the UniProt form is chained
// behind a gi number ("gi|1|sp|P1|NAME"). tag is the prefix row's text for a
// plain form, the chained form's tag for "gi|".
bool namesRecordAfterAccession(const char *tag, size_t length) {
    return length == 2 && (memcmp(tag, "sp", 2) == 0 || memcmp(tag, "tr", 2) == 0);
}

// The identifier span of a FASTA header of n bytes: a known database prefix
// ("sp|", "gi|", ...) and an optional "consensus_" are skipped, the identifier
// ends at the next '|', space or line feed. False when the prefix promises
// more '|' fields than there are. Works on raw bytes so that createdb can call
// it once per record without building strings. `word`: the bytes hold no
// space or line feed, so the identifier ends at a '|' or the end.
//
// Where the first word goes on behind the bar that closes the accession and
// the form has no field of its own there, the whole first word (after
// "consensus_") is the identifier: prodigal names the proteins of
// "gi|386593590|ref|NC_017625.1|" "..._1", "..._2", and the accession alone
// would give all of them one name.
bool fastaHeaderSpan(const char *h, size_t n, bool word, size_t &first, size_t &last) {
    struct Prefix {
        const char *text;
        size_t length;
        int bars;
    };
    static const Prefix prefixes[] = {
        {"uc", 2, 0},    {"cl|", 3, 1},  {"sp|", 3, 1},  {"tr|", 3, 1},  {"gb|", 3, 1},
        {"ref|", 4, 1},  {"pdb|", 4, 1}, {"bbs|", 4, 1}, {"lcl|", 4, 1}, {"pir||", 5, 1},
        {"prf||", 5, 1}, {"gnl|", 4, 2}, {"pat|", 4, 2}, {"gi|", 3, 3},
    };
    if (n == 0) {
        return false;
    }
    auto find = [h, n](char c, size_t from) -> size_t {
        if (from >= n) {
            return std::string::npos;
        }
        const void *hit = memchr(h + from, c, n - from);
        return hit == nullptr ? std::string::npos : static_cast<size_t>(static_cast<const char *>(hit) - h);
    };
    auto wordEnd = [&find, n, word](size_t from) -> size_t {
        if (word) {
            return n;
        }
        size_t space = find(' ', from);
        size_t lineFeed = find('\n', from);
        size_t end = std::min(space, lineFeed);
        return end == std::string::npos ? n : end;
    };
    size_t start = 0;
    if (n >= 10 && h[0] == 'c' && memcmp(h, "consensus_", 10) == 0) {
        start = 10;
    }
    // Every prefix starts with one of these letters: most headers skip the table.
    const char lead = start < n ? h[start] : '\0';
    if (lead == 'u' || lead == 'c' || lead == 's' || lead == 't' || lead == 'g' || lead == 'r' || lead == 'p' ||
        lead == 'b' || lead == 'l') {
        for (const Prefix &prefix : prefixes) {
            if (prefix.text[0] != lead || start + prefix.length > n ||
                memcmp(h + start, prefix.text, prefix.length) != 0) {
                continue;
            }
            const size_t base = start;
            const char *tag = prefix.text;
            size_t tagLength = strlen(prefix.text) - 1;
            start += prefix.length;
            for (int i = 0; i < prefix.bars - 1; i++) {
                const size_t bar = find('|', start);
                if (bar == std::string::npos) {
                    return false;
                }
                if (prefix.bars == 3) {
                    // after "gi|": the number, then the chained form's tag
                    tag = h + start;
                    tagLength = bar - start;
                }
                start = bar + 1;
            }
            size_t end = find('|', start);
            if (end == std::string::npos) {
                end = wordEnd(start);
            } else {
                const size_t firstWordEnd = wordEnd(base);
                if (end + 1 < firstWordEnd && !namesRecordAfterAccession(tag, tagLength)) {
                    start = base;
                    end = firstWordEnd;
                }
            }
            first = start;
            last = end;
            return true;
        }
    }
    first = start;
    last = wordEnd(start);
    return true;
}

} // namespace

std::pair<size_t, size_t> Util::getFastaHeaderPosition(const std::string &header) {
    size_t first = 0;
    size_t last = 0;
    if (!fastaHeaderSpan(header.data(), header.size(), false, first, last)) {
        return std::make_pair(std::string::npos, std::string::npos);
    }
    return std::make_pair(first, last);
}

std::string Util::parseFastaHeader(const char *header) {
    size_t length = 0;
    while (header[length] != '\0' && header[length] != ' ' && header[length] != '\t' && header[length] != '\n') {
        length++;
    }
    size_t first = 0;
    size_t last = 0;
    if (length == 0 || !fastaHeaderSpan(header, length, true, first, last)) {
        return std::string();
    }
    return std::string(header + first, last - first);
}

std::string Util::removeWhiteSpace(std::string text) {
    size_t out = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (!isspace(static_cast<unsigned char>(text[i]))) {
            text[out++] = text[i];
        }
    }
    text.resize(out);
    return text;
}

std::string Util::removeAfterFirstSpace(const std::string &text) {
    return text.substr(0, text.find(' '));
}

int Util::swapCoverageMode(int covMode) {
    static const int swapped[6] = {0, 2, 1, 4, 3, 5};
    if (static_cast<unsigned int>(covMode) > 5) {
        Debug(Debug::ERROR) << "Unknown coverage mode " << covMode << ".\n";
        EXIT(EXIT_FAILURE);
    }
    return swapped[covMode];
}
