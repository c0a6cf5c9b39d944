#ifndef QUELMO_KSEQ_SCANNER_H
#define QUELMO_KSEQ_SCANNER_H
// The FASTA/FASTQ record scanner behind every KSeqWrapper: a 256 KiB block buffer over
// a read primitive, line search with memchr, and record rules in the manner of the
// classic kseq scanner, extended by the absolute offsets of header and sequence and a
// line-feed counter. Sources only supply the read primitive.
#include "KSeqWrapper.h"

#include <functional>
#include <string>

class KSeqScanner {
  public:
    // Fills up to `capacity` bytes; returns the count, 0 at the end of the input.
    // Sources report read errors themselves (fatal), so a short count is never one.
    using ReadFunction = std::function<size_t(char *buffer, size_t capacity)>;

    // Large enough that reads cost little next to scanning, small enough to stay in cache.
    static const size_t BUFFER_SIZE = 262144;

    explicit KSeqScanner(ReadFunction read);
    ~KSeqScanner();

    // Why readRecord gave false at a damaged FASTQ record (None at the end of
    // the input).
    enum class Damage {
        None,
        QualityLength,    // the quality is not as long as the sequence
        EndBeforeQuality, // the input ends at the '+' line
        TextAfterQuality, // bytes after a record's quality start no record
    };

    // Reads the next record into `out`; false when no further record starts or
    // at a damaged FASTQ record (damage() tells which).
    bool readRecord(KSeqWrapper::KSeqEntry &out);
    Damage damage() const { return damaged; }
    // The name of the record being read when readRecord gave false; for
    // TextAfterQuality, of the record before the text.
    std::string recordName() const { return std::string(name.s, name.l); }

  private:
    KSeqScanner(const KSeqScanner &) = delete;
    KSeqScanner &operator=(const KSeqScanner &) = delete;

    int getChar();
    bool refill();
    // Appends bytes up to the delimiter (consumed, not stored): a line feed when
    // lineMode, else any white-space byte. Returns false when the input was already
    // at its end; `delimiter` is the byte that ended the text, -1 at the end.
    bool readUntil(bool lineMode, KSeqWrapper::KSeqText &text, int &delimiter);
    size_t position() const { return consumed + begin; }

    static void clear(KSeqWrapper::KSeqText &text) {
        text.l = 0;
        if (text.s != nullptr) text.s[0] = '\0';
    }
    static void reserve(KSeqWrapper::KSeqText &text, size_t needed);
    static void append(KSeqWrapper::KSeqText &text, const char *bytes, size_t n);
    static void dropLineEndCarriageReturn(KSeqWrapper::KSeqText &text, size_t lineStart);

    ReadFunction read;
    char *buffer;
    size_t begin;
    size_t end;
    bool atEnd;
    size_t consumed;
    int lastMarker;
    // The last record was FASTQ: what follows its quality must start a record.
    bool afterQuality;
    Damage damaged;
    KSeqWrapper::KSeqText name;
    KSeqWrapper::KSeqText comment;
    KSeqWrapper::KSeqText sequence;
    KSeqWrapper::KSeqText qual;
    KSeqWrapper::KSeqText scratch; // the skipped '+' line of FASTQ records
};

#endif
