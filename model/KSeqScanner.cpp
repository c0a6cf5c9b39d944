// Record rules of the FASTA/FASTQ scanner.
//
// A record starts at '>' or '@' (before the first record at any byte, afterwards at
// the first byte of a line). The name runs to the first white-space byte, the comment
// to the end of the header line. Sequence lines follow until a line starting with '>'
// or '@', the end of the input, or - in a record that started with '@' - a line
// starting with '+', after which the quality lines are read until they are as long as
// the sequence. A '+' at the start of a sequence line of a '>' record is an ordinary
// sequence byte, so FASTA files never turn into FASTQ. Every line loses a final
// carriage return, so Windows line ends never reach names, comments, sequences or
// qualities. A FASTQ record whose quality is cut short or runs long is damage
// (damage()), never taken for the end of the input.
#include "KSeqScanner.h"

#include "Util.h"

#include <cstdlib>
#include <cstring>

namespace {

inline bool isWhiteSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

KSeqScanner::KSeqScanner(ReadFunction readFunction)
    : read(std::move(readFunction)), buffer(static_cast<char *>(malloc(BUFFER_SIZE))), begin(0), end(0), atEnd(false),
      consumed(0), lastMarker(0), afterQuality(false), damaged(Damage::None), name{0, 0, nullptr},
      comment{0, 0, nullptr}, sequence{0, 0, nullptr}, qual{0, 0, nullptr}, scratch{0, 0, nullptr} {
    Util::checkAllocation(buffer, "Could not allocate the sequence reader buffer");
    reserve(sequence, 256);
    reserve(name, 1);
    reserve(comment, 1);
    reserve(qual, 1);
    clear(sequence);
    clear(name);
    clear(comment);
    clear(qual);
}

KSeqScanner::~KSeqScanner() {
    free(buffer);
    free(name.s);
    free(comment.s);
    free(sequence.s);
    free(qual.s);
    free(scratch.s);
}

void KSeqScanner::reserve(KSeqWrapper::KSeqText &text, size_t needed) {
    if (needed <= text.m) {
        return;
    }
    // Smallest power of two above the needed size.
    size_t capacity = 1;
    while (capacity <= needed) {
        capacity <<= 1;
    }
    char *grown = static_cast<char *>(realloc(text.s, capacity));
    Util::checkAllocation(grown, "Could not allocate memory for a sequence record");
    text.s = grown;
    text.m = capacity;
}

void KSeqScanner::append(KSeqWrapper::KSeqText &text, const char *bytes, size_t n) {
    reserve(text, text.l + n + 1);
    memcpy(text.s + text.l, bytes, n);
    text.l += n;
    text.s[text.l] = '\0';
}

void KSeqScanner::dropLineEndCarriageReturn(KSeqWrapper::KSeqText &text, size_t lineStart) {
    if (text.l > lineStart && text.s[text.l - 1] == '\r') {
        --text.l;
        text.s[text.l] = '\0';
    }
}

bool KSeqScanner::refill() {
    if (atEnd) {
        return false;
    }
    consumed += end;
    begin = 0;
    end = read(buffer, BUFFER_SIZE);
    if (end == 0) {
        atEnd = true;
        return false;
    }
    return true;
}

int KSeqScanner::getChar() {
    if (begin >= end && !refill()) {
        return -1;
    }
    return static_cast<unsigned char>(buffer[begin++]);
}

bool KSeqScanner::readUntil(bool lineMode, KSeqWrapper::KSeqText &text, int &delimiter) {
    bool gotAny = false;
    delimiter = -1;
    while (true) {
        if (begin >= end && !refill()) {
            return gotAny;
        }
        gotAny = true;
        const char *start = buffer + begin;
        const size_t available = end - begin;
        size_t n = available;
        if (lineMode) {
            const void *hit = memchr(start, '\n', available);
            if (hit != nullptr) {
                n = static_cast<size_t>(static_cast<const char *>(hit) - start);
            }
        } else {
            for (size_t i = 0; i < available; ++i) {
                if (isWhiteSpace(static_cast<unsigned char>(start[i]))) {
                    n = i;
                    break;
                }
            }
        }
        append(text, start, n);
        begin += n;
        if (n < available) {
            delimiter = static_cast<unsigned char>(buffer[begin]);
            ++begin;
            return true;
        }
    }
}

bool KSeqScanner::readRecord(KSeqWrapper::KSeqEntry &out) {
    int lineFeeds = 0;
    size_t skipped = 0;
    damaged = Damage::None;
    if (lastMarker == 0) {
        int c;
        while ((c = getChar()) != -1 && c != '>' && c != '@') {
            skipped += isWhiteSpace(c) ? 0 : 1;
        }
        // Only text before the first record is skipped: after a quality it is
        // the rest of a damaged record (a short quality that took the next
        // header as its own), and the records in it would be lost.
        if (afterQuality && skipped > 0) {
            damaged = Damage::TextAfterQuality;
            return false;
        }
        if (c == -1) {
            return false;
        }
        lastMarker = c;
    }
    afterQuality = false;
    const int marker = lastMarker;
    const size_t headerOffset = position();
    clear(name);
    clear(comment);
    clear(sequence);
    clear(qual);

    int delimiter;
    if (!readUntil(false, name, delimiter)) {
        return false;
    }
    if (delimiter != '\n' && delimiter != -1) {
        int lineEnd;
        readUntil(true, comment, lineEnd);
        dropLineEndCarriageReturn(comment, 0);
    }
    const size_t sequenceOffset = position();

    bool fastq = false;
    lastMarker = 0;
    while (true) {
        if (begin >= end && !refill()) {
            break;
        }
        // The first byte of a line decides; a sequence line is then taken
        // whole, from this byte on, by one line search.
        const int c = static_cast<unsigned char>(buffer[begin]);
        if (c == '>' || c == '@') {
            ++begin;
            lastMarker = c;
            break;
        }
        if (c == '+' && marker == '@') {
            ++begin;
            fastq = true;
            break;
        }
        if (c == '\n') {
            ++begin;
            ++lineFeeds;
            continue;
        }
        const size_t lineStart = sequence.l;
        int lineEnd;
        readUntil(true, sequence, lineEnd);
        if (lineEnd == '\n') {
            ++lineFeeds;
        }
        dropLineEndCarriageReturn(sequence, lineStart);
    }

    if (fastq) {
        clear(scratch);
        int lineEnd;
        if (!readUntil(true, scratch, lineEnd)) {
            damaged = Damage::EndBeforeQuality;
            return false;
        }
        while (qual.l < sequence.l) {
            const size_t lineStart = qual.l;
            if (!readUntil(true, qual, lineEnd)) {
                break;
            }
            dropLineEndCarriageReturn(qual, lineStart);
        }
        lastMarker = 0;
        if (qual.l != sequence.l) {
            damaged = Damage::QualityLength;
            return false;
        }
        afterQuality = true;
    }

    out.name = name;
    out.comment = comment;
    out.sequence = sequence;
    out.qual = qual;
    out.headerOffset = headerOffset;
    out.sequenceOffset = sequenceOffset;
    out.lineCount = lineFeeds;
    out.skippedBytes = skipped;
    return true;
}
