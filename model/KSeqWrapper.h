#ifndef QUELMO_KSEQ_WRAPPER_H
#define QUELMO_KSEQ_WRAPPER_H
// FASTA/FASTQ record readers over plain files, standard input, gzip and bzip2 files
// and memory. Each record carries, besides name, comment, sequence and quality, the
// byte offsets of its header text and of its first sequence line in the (decompressed)
// input and the number of line feeds its sequence part consumed: the database creation
// command uses them to index a FASTA file in place.
//
// Usage: KSeqWrapper *r = KSeqFactory(path); while (r->ReadEntry()) { use r->entry; }
// delete r. The texts of `entry` point into the reader's buffers and stay valid until
// the next ReadEntry; copy what you keep. A read error, a truncated compressed
// stream or a damaged FASTQ record (a quality shorter or longer than its sequence)
// ends the process with an error message that names the source and the record,
// instead of looking like the end of the input.
#include <bzlib.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class KSeqScanner;

class KSeqWrapper {
  public:
    // A growable NUL-terminated text: length, capacity, bytes.
    struct KSeqText {
        size_t l;
        size_t m;
        char *s;
    };

    struct KSeqEntry {
        KSeqText name;
        KSeqText sequence;
        KSeqText comment;
        KSeqText qual;
        size_t headerOffset;
        size_t sequenceOffset;
        int lineCount; // number of line feeds consumed by the sequence part
        // Bytes other than white space skipped before this record's marker:
        // text before the first header (0 for every later record).
        size_t skippedBytes;
    };

    enum { KSEQ_FILE = 0, KSEQ_STREAM = 1, KSEQ_GZIP = 2, KSEQ_BZIP = 3, KSEQ_BUFFER = 4 };

    virtual bool ReadEntry() = 0;
    virtual ~KSeqWrapper();

    // The source's bytes as they are, for callers that split the input
    // themselves: up to `capacity` bytes, 0 at the end. A read error gives 0
    // with `error` set and prints nothing, so the caller reports it where it
    // fits (failRead). Not to be mixed with ReadEntry except through resume.
    size_t readBytes(char *buffer, size_t capacity, std::string &error);
    // Reports an error of readBytes as ReadEntry would have, and ends the process.
    [[noreturn]] void failRead(const std::string &error) const;
    // ReadEntry starts over at a record boundary: it reads `bytes` first, then
    // the rest of the source (or, when `error` is set, fails with it there).
    // Offsets of later entries count from the first of these bytes; records
    // are numbered in messages from recordsBefore + 1.
    void resume(const char *bytes, size_t length, const std::string &error, size_t recordsBefore);

    KSeqEntry entry;
    int type;

  protected:
    // Fills up to capacity bytes; 0 at the end, or 0 with `error` set.
    using RawRead = std::function<size_t(char *buffer, size_t capacity, std::string &error)>;

    KSeqWrapper();
    bool readWithScanner();
    // Sets the byte source and the name read errors are reported under.
    void setSource(const std::string &name, RawRead read);
    KSeqScanner *seq;

  private:
    size_t scannerRead(char *buffer, size_t capacity);
    [[noreturn]] void failDamagedRecord() const;

    RawRead raw;
    std::string sourceName;
    size_t recordsRead = 0;
    std::vector<char> pending;
    size_t pendingPosition = 0;
    std::string pendingError;
};

class KSeqFile : public KSeqWrapper {
  public:
    explicit KSeqFile(const char *fileName);
    bool ReadEntry() override;
    ~KSeqFile() override;

  private:
    FILE *file;
};

class KSeqStream : public KSeqWrapper {
  public:
    KSeqStream();
    bool ReadEntry() override;
    ~KSeqStream() override;
};

class KSeqReadAhead;

// Decompression runs on a helper thread a few blocks ahead of the scanner, so
// reading a gzip file costs about as long as inflating it.
class KSeqGzip : public KSeqWrapper {
  public:
    explicit KSeqGzip(const char *fileName);
    bool ReadEntry() override;
    ~KSeqGzip() override;

  private:
    gzFile file;
    KSeqReadAhead *ahead;
};

class KSeqBzip : public KSeqWrapper {
  public:
    explicit KSeqBzip(const char *fileName);
    bool ReadEntry() override;
    ~KSeqBzip() override;

  private:
    FILE *file;
    BZFILE *bzFile;
};

class KSeqBuffer : public KSeqWrapper {
  public:
    // `name` is what messages call the text (an entry of a database, say).
    KSeqBuffer(const char *buffer, size_t length, const std::string &name = "text in memory");
    bool ReadEntry() override;
    ~KSeqBuffer() override;

  private:
    const char *buffer;
    size_t position;
    size_t length;
};

// "stdin" -> KSeqStream, "*.gz" -> KSeqGzip, "*.bz2" -> KSeqBzip, anything else a
// plain file. Endings are compared byte for byte.
KSeqWrapper *KSeqFactory(const char *file);

#endif
