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
// the next ReadEntry; copy what you keep. A read error or a truncated compressed
// stream ends the process with an error message instead of looking like the end of
// the input.
#include <bzlib.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

    KSeqEntry entry;
    int type;

  protected:
    KSeqWrapper();
    bool readWithScanner();
    KSeqScanner *seq;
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
    KSeqBuffer(const char *buffer, size_t length);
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
