// The five record sources: plain file, standard input, gzip, bzip2 and memory. Each
// supplies the read primitive of the shared scanner. Read errors, corrupt and
// truncated compressed streams and damaged FASTQ records are fatal here, so that a
// damaged input can never pass for a shorter one.
#include "KSeqWrapper.h"

#include "Debug.h"
#include "FileUtil.h"
#include "KSeqScanner.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Readers run on worker threads too (one per MSA entry): the first fault is
// reported once.
[[noreturn]] void readFailure(const std::string &source, const std::string &reason) {
    quelmoFatal("Could not read " + source + ": " + reason + "\n");
}

[[noreturn]] void openFailure(const char *fileName, int error) {
    errno = error;
    Debug(Debug::ERROR) << fileName << ": " << strerror(error) << "\n";
    EXIT(EXIT_FAILURE);
}

// read(2) until at least one byte arrives or the input ends; EINTR is retried.
size_t readDescriptor(int fd, char *buffer, size_t capacity, std::string &error) {
    while (true) {
        ssize_t n = ::read(fd, buffer, capacity);
        if (n >= 0) {
            return static_cast<size_t>(n);
        }
        if (errno != EINTR) {
            error = strerror(errno);
            return 0;
        }
    }
}

bool endsWith(const char *name, const char *suffix) {
    const size_t n = strlen(name);
    const size_t k = strlen(suffix);
    return n >= k && memcmp(name + n - k, suffix, k) == 0;
}

} // namespace

KSeqWrapper::KSeqWrapper() : entry(), type(KSEQ_FILE), seq(nullptr) {}

KSeqWrapper::~KSeqWrapper() {
    delete seq;
}

void KSeqWrapper::setSource(const std::string &name, RawRead read) {
    sourceName = name;
    raw = std::move(read);
    delete seq;
    seq = new KSeqScanner([this](char *buffer, size_t capacity) { return scannerRead(buffer, capacity); });
}

size_t KSeqWrapper::scannerRead(char *buffer, size_t capacity) {
    if (pendingPosition < pending.size()) {
        const size_t n = std::min(capacity, pending.size() - pendingPosition);
        memcpy(buffer, pending.data() + pendingPosition, n);
        pendingPosition += n;
        return n;
    }
    if (!pendingError.empty()) {
        failRead(pendingError);
    }
    std::string error;
    const size_t n = raw(buffer, capacity, error);
    if (n == 0 && !error.empty()) {
        failRead(error);
    }
    return n;
}

size_t KSeqWrapper::readBytes(char *buffer, size_t capacity, std::string &error) {
    return raw(buffer, capacity, error);
}

void KSeqWrapper::failRead(const std::string &error) const {
    readFailure(sourceName, error);
}

void KSeqWrapper::resume(const char *bytes, size_t length, const std::string &error, size_t recordsBefore) {
    recordsRead = recordsBefore;
    pending.assign(bytes, bytes + length);
    pendingPosition = 0;
    pendingError = error;
    delete seq;
    seq = new KSeqScanner([this](char *buffer, size_t capacity) { return scannerRead(buffer, capacity); });
}

bool KSeqWrapper::readWithScanner() {
    KSeqEntry next;
    if (!seq->readRecord(next)) {
        if (seq->damage() != KSeqScanner::Damage::None) {
            failDamagedRecord();
        }
        return false;
    }
    recordsRead++;
    entry = next;
    return true;
}

// A damaged record would end the input early and the records after it would
// be lost without a word: it is an error, numbered from 1 in the source.
void KSeqWrapper::failDamagedRecord() const {
    const KSeqScanner::Damage damage = seq->damage();
    const bool previous = damage == KSeqScanner::Damage::TextAfterQuality;
    const std::string record =
        "FASTQ record " + std::to_string(previous ? recordsRead : recordsRead + 1) + " (" + seq->recordName() + ")";
    const std::string reason =
        damage == KSeqScanner::Damage::QualityLength      ? "its quality is not as long as its sequence"
        : damage == KSeqScanner::Damage::EndBeforeQuality ? "the input ends before its quality"
                                                          : "the text after its quality starts no record";
    readFailure(sourceName, record + ": " + reason);
}

KSeqFile::KSeqFile(const char *fileName) {
    type = KSEQ_FILE;
    file = FileUtil::openFileOrDie(fileName, "r", true);
    const int fd = fileno(file);
    setSource(fileName, [fd](char *buffer, size_t capacity, std::string &error) {
        return readDescriptor(fd, buffer, capacity, error);
    });
}

bool KSeqFile::ReadEntry() {
    return readWithScanner();
}

KSeqFile::~KSeqFile() {
    delete seq;
    seq = nullptr;
    if (fclose(file) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close KSeq input file: " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

KSeqStream::KSeqStream() {
    type = KSEQ_STREAM;
    setSource("standard input", [](char *buffer, size_t capacity, std::string &error) {
        return readDescriptor(STDIN_FILENO, buffer, capacity, error);
    });
}

bool KSeqStream::ReadEntry() {
    return readWithScanner();
}

KSeqStream::~KSeqStream() {}

// A source read on a helper thread into a ring of blocks. The thread only
// fills blocks; a read error travels with the block and is reported by the
// scanner's thread when it gets there, so messages and exits stay where the
// records are.
class KSeqReadAhead {
  public:
    // Fills up to capacity bytes; 0 at the end, or 0 with `error` set.
    using Fill = std::function<size_t(char *buffer, size_t capacity, std::string &error)>;

    explicit KSeqReadAhead(Fill fillFunction) : fill(std::move(fillFunction)) {
        for (Block &block : blocks) {
            block.data.resize(BLOCK_SIZE);
        }
        worker = std::thread([this]() { run(); });
    }

    ~KSeqReadAhead() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        worker.join();
    }

    // Copies the next bytes into out; 0 at the end of the input. On a read
    // error returns 0 with `error` set.
    size_t read(char *out, size_t capacity, std::string &error) {
        Block *block;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this]() { return produced > consumed; });
            block = &blocks[consumed % BLOCKS];
        }
        if (block->size == 0) {
            error = block->error;
            return 0;
        }
        const size_t n = std::min(capacity, block->size - position);
        memcpy(out, block->data.data() + position, n);
        position += n;
        if (position == block->size) {
            position = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                consumed++;
            }
            changed.notify_all();
        }
        return n;
    }

  private:
    static const size_t BLOCKS = 4;
    static const size_t BLOCK_SIZE = 1 << 20;

    struct Block {
        std::vector<char> data;
        size_t size = 0;
        std::string error;
    };

    void run() {
        while (true) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this]() { return stopping || produced - consumed < BLOCKS; });
                if (stopping) {
                    return;
                }
            }
            // The block at `produced` is not visible to the reader until the count moves.
            Block &block = blocks[produced % BLOCKS];
            block.error.clear();
            block.size = fill(block.data.data(), BLOCK_SIZE, block.error);
            const bool last = block.size == 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                produced++;
            }
            changed.notify_all();
            if (last) {
                return;
            }
        }
    }

    Fill fill;
    Block blocks[BLOCKS];
    size_t produced = 0;
    size_t consumed = 0;
    size_t position = 0;
    bool stopping = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread worker;
};

// gzread reads concatenated members itself. A stream that ends inside a member makes
// gzread stop early with Z_BUF_ERROR in gzerror; that and every other error is fatal.
KSeqGzip::KSeqGzip(const char *fileName) : ahead(nullptr) {
    type = KSEQ_GZIP;
    if (!FileUtil::fileExists(fileName)) {
        openFailure(fileName, ENOENT);
    }
    file = gzopen(fileName, "r");
    if (file == nullptr) {
        openFailure(fileName, errno != 0 ? errno : EIO);
    }
    gzbuffer(file, 256 * 1024);
    gzFile handle = file;
    ahead = new KSeqReadAhead([handle](char *buffer, size_t capacity, std::string &reason) -> size_t {
        const int n = gzread(handle, buffer, static_cast<unsigned int>(capacity));
        int error = Z_OK;
        const char *message = gzerror(handle, &error);
        if (n < 0 || (error != Z_OK && error != Z_STREAM_END)) {
            reason = (error == Z_BUF_ERROR) ? std::string("truncated gzip stream")
                     : (error == Z_ERRNO)   ? std::string(strerror(errno))
                                            : std::string(message != nullptr ? message : "gzip error");
            return 0;
        }
        return static_cast<size_t>(n);
    });
    KSeqReadAhead *reader = ahead;
    setSource(fileName, [reader](char *buffer, size_t capacity, std::string &error) {
        return reader->read(buffer, capacity, error);
    });
}

bool KSeqGzip::ReadEntry() {
    return readWithScanner();
}

KSeqGzip::~KSeqGzip() {
    delete seq;
    seq = nullptr;
    // The helper thread stops before the stream it reads is closed.
    delete ahead;
    ahead = nullptr;
    gzclose(file);
}

namespace {

// bzip2 input, including files of several concatenated streams (as written by
// parallel compressors): after the end of one stream the bytes left over start the
// next one. A stream that ends early or fails its checks is fatal.
struct BzipSource {
    FILE *file;
    BZFILE **handle;
    bool finished;

    size_t operator()(char *buffer, size_t capacity, std::string &failure) {
        while (!finished) {
            int error = BZ_OK;
            int n = BZ2_bzRead(&error, *handle, buffer, static_cast<int>(capacity));
            if (error == BZ_OK) {
                if (n > 0) {
                    return static_cast<size_t>(n);
                }
                continue;
            }
            if (error != BZ_STREAM_END) {
                failure = error == BZ_UNEXPECTED_EOF ? std::string("truncated bzip2 stream")
                          : error == BZ_IO_ERROR     ? std::string(strerror(errno))
                                                     : std::string("corrupt bzip2 stream");
                finished = true;
                return 0;
            }
            void *unused = nullptr;
            int unusedCount = 0;
            char leftover[BZ_MAX_UNUSED];
            BZ2_bzReadGetUnused(&error, *handle, &unused, &unusedCount);
            if (unusedCount > 0) {
                memcpy(leftover, unused, static_cast<size_t>(unusedCount));
            }
            BZ2_bzReadClose(&error, *handle);
            *handle = nullptr;
            int next = (unusedCount > 0) ? 0 : fgetc(file);
            if (unusedCount == 0 && next == EOF) {
                finished = true;
                if (ferror(file)) {
                    failure = strerror(errno);
                    return 0;
                }
            } else {
                if (unusedCount == 0) {
                    leftover[0] = static_cast<char>(next);
                    unusedCount = 1;
                }
                *handle = BZ2_bzReadOpen(&error, file, 0, 0, leftover, unusedCount);
                if (error != BZ_OK) {
                    failure = "corrupt bzip2 stream";
                    finished = true;
                    return 0;
                }
            }
            if (n > 0) {
                return static_cast<size_t>(n);
            }
        }
        return 0;
    }
};

} // namespace

KSeqBzip::KSeqBzip(const char *fileName) : bzFile(nullptr) {
    type = KSEQ_BZIP;
    if (!FileUtil::fileExists(fileName)) {
        openFailure(fileName, ENOENT);
    }
    file = FileUtil::openFileOrDie(fileName, "rb", true);
    int error = BZ_OK;
    bzFile = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
    if (error != BZ_OK) {
        openFailure(fileName, errno != 0 ? errno : EIO);
    }
    setSource(fileName, BzipSource{file, &bzFile, false});
}

bool KSeqBzip::ReadEntry() {
    return readWithScanner();
}

KSeqBzip::~KSeqBzip() {
    delete seq;
    seq = nullptr;
    if (bzFile != nullptr) {
        int error;
        BZ2_bzReadClose(&error, bzFile);
    }
    fclose(file);
}

KSeqBuffer::KSeqBuffer(const char *data, size_t size, const std::string &name)
    : buffer(data), position(0), length(size) {
    type = KSEQ_BUFFER;
    setSource(name, [this](char *out, size_t capacity, std::string &) {
        const size_t n = std::min(capacity, length - position);
        if (n == 0) {
            return n;
        }
        memcpy(out, buffer + position, n);
        position += n;
        return n;
    });
}

bool KSeqBuffer::ReadEntry() {
    return readWithScanner();
}

KSeqBuffer::~KSeqBuffer() {}

KSeqWrapper *KSeqFactory(const char *file) {
    if (strcmp(file, "stdin") == 0) {
        return new KSeqStream();
    }
    if (endsWith(file, ".gz")) {
        return new KSeqGzip(file);
    }
    if (endsWith(file, ".bz2")) {
        return new KSeqBzip(file);
    }
    return new KSeqFile(file);
}
