// DBWriter: thread slots and entry writing. Thread t appends to its own data
// file S.t and index file S.index.t (S the staging name of the output) through
// large buffers, so the parallel loops of a module write without locks. In
// compressed mode an entry is collected in the slot's buffer (as one zstd
// frame, or raw when its first piece is shorter than 60 bytes) and written
// with its length word in front.
#include "DBWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zstd.h>

#include "DBReplace.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Itoa.h"
#include "MemoryTracker.h"
#include "OutputLock.h"
#include "Util.h"

namespace {
// Buffers the entries of each thread in a slot of its own and writes them to staging files, so
// that an older output stays whole meanwhile. open() picks the place, takes the lock and creates
// the slot files; then each entry goes through writeStart, writeAdd (any number of times) and
// writeEnd on one slot. In every slot, offsets counts the bytes that belong to the data file so
// far and dataFills those still waiting in memory; writeRaw moves only the second, so its callers
// must advance the first. With background writes on, a helper thread writes one buffer while the
// slot fills the other.
const size_t compressionBufferBytes = 2097152;
const int zstdLevel = 3;
const size_t rawEntryThreshold = 60;
// The payload length word of a compressed entry is a 32-bit field (index
// lengths are 64 bits wide).
const uint64_t maxFieldValue = UINT32_MAX;
} // namespace

// The name comes from strdup, so whoever ends up owning it must release it with free, not delete.
char *makeResultFilename(const char *name, size_t number) {
    std::string text = std::string(name) + "." + std::to_string(number);
    return strdup(text.c_str());
}

// Sets up only the per-slot tables; files and buffers come with open(). Until then closed is true,
// so that writeStart and writeAdd end the run instead of using null buffers.
DBWriter::DBWriter(const char *dataFileName_, const char *indexFileName_, unsigned int threads_, size_t mode_,
                   int dbtype_)
    : dataFileName(strdup(dataFileName_)), indexFileName(strdup(indexFileName_)), bufferSize(0),
      backgroundWrites(false), spareBuffers(nullptr), flusher(nullptr), compressedBuffers(nullptr),
      compressedBufferSizes(nullptr), threadBuffers(nullptr), threadBufferSizes(nullptr), threadBufferOffsets(nullptr),
      states(nullptr), cstreams(nullptr), plainSizes(nullptr), threads(threads_), mode(mode_), dbtype(dbtype_),
      closed(true), locked(false) {
    // The trailing () fills each table with nulls or zeros. open() depends on that when it tests
    // whether an index buffer exists already, and so does the destructor when it deletes index
    // buffers of a writer that was not opened.
    dataFiles = new FILE *[threads]();
    dataFileBuffers = new char *[threads]();
    dataFills = new size_t[threads]();
    indexBuffers = new char *[threads]();
    indexFills = new size_t[threads]();
    dataFileNames = new char *[threads]();
    indexFiles = new FILE *[threads]();
    indexFileNames = new char *[threads]();
    if (mode & ModeCompressed) {
        compressedBuffers = new char *[threads]();
        compressedBufferSizes = new size_t[threads]();
        cstreams = new ZSTD_CStream *[threads]();
        states = new int[threads]();
        threadBuffers = new char *[threads]();
        threadBufferSizes = new size_t[threads]();
        threadBufferOffsets = new size_t[threads]();
        plainSizes = new size_t[threads]();
    }
    starts = new size_t[threads]();
    offsets = new size_t[threads]();
    datafileMode = (mode & ModeCompressed) ? "wb+" : "wb";
}

DBWriter::~DBWriter() {
    // The helper thread may still be reading a spare buffer, so it has to finish before those are
    // deleted. The lock is released by dataFileName, so that step must come before the name is
    // freed.
    stopBackgroundWrites();
    unlockOutput();
    if (spareBuffers != nullptr) {
        for (unsigned int t = 0; t < threads; ++t) {
            delete[] spareBuffers[t];
        }
        delete[] spareBuffers;
    }
    delete[] offsets;
    delete[] starts;
    delete[] indexFileNames;
    delete[] dataFileNames;
    delete[] indexFiles;
    delete[] dataFileBuffers;
    delete[] dataFills;
    for (unsigned int t = 0; t < threads; ++t) {
        delete[] indexBuffers[t];
    }
    delete[] indexBuffers;
    delete[] indexFills;
    delete[] dataFiles;
    free(dataFileName);
    free(indexFileName);
    if (compressedBuffers != nullptr) {
        delete[] threadBuffers;
        delete[] threadBufferSizes;
        delete[] threadBufferOffsets;
        delete[] compressedBuffers;
        delete[] compressedBufferSizes;
        delete[] cstreams;
        delete[] states;
        delete[] plainSizes;
    }
}

namespace {

// Keeps the slot files from being inherited by programs this process starts. The flag is added to
// the descriptor flags read before, so the others stay as they are.
void setCloseOnExec(FILE *file, const char *name) {
    int fd = fileno(file);
    int flags = fcntl(fd, F_GETFD);
    if (flags == -1 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == -1) {
        Debug(Debug::ERROR) << "Can not set mode for " << name << "!\n";
        EXIT(EXIT_FAILURE);
    }
}

} // namespace

namespace {

} // namespace

// The file, the output it belongs to and the cause ("No space left on
// device"): a thread file's name alone does not say which output failed.
void DBWriter::failWrite(const char *what, const char *name, const char *output, int error) {
    Debug(Debug::ERROR) << what << name << " of output " << output << ": " << strerror(error) << "\n";
    EXIT(EXIT_FAILURE);
}

// The name to show in messages: an explicitly set one first, then the flat target, then the data
// file name. While output is collected in a scratch directory, dataFileName is a path the user did
// not give. The pointer is valid only as long as the string behind it is unchanged.
const char *DBWriter::outputName() const {
    if (!shownName.empty()) {
        return shownName.c_str();
    }
    return flatTarget.empty() ? dataFileName : flatTarget.c_str();
}

namespace {

// Writes everything or ends the run; errno is handed on at once, before another call can change
// it.
void writeFully(int fd, const char *data, size_t size, const char *what, const char *name, const char *output) {
    if (!FileUtil::writeAll(fd, data, size)) {
        DBWriter::failWrite(what, name, output, errno);
    }
}

} // namespace

// The helper thread of background writes: one queue of full buffers, at most
// one outstanding buffer per slot, so each slot's bytes reach its file in order.
// A failed write is reported by the producer at its next wait.
struct BackgroundFlush {
    // A job only borrows its buffer and name: both must stay alive and unchanged until the slot's
    // busy flag is cleared.
    struct Job {
        int fd;
        const char *data;
        size_t size;
        unsigned int slot;
        const char *name;
    };

    BackgroundFlush(unsigned int slots, const std::string &outputName) : busy(slots, 0), output(outputName) {
        // The thread starts in the constructor body, when all members, the mutex and condition
        // variable included, are already built.
        worker = std::thread([this]() { run(); });
    }

    // Holds the mutex except during the disk write itself, so other slots can submit and wait
    // while a buffer is being written.
    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            changed.wait(lock, [this]() { return stopping || !jobs.empty(); });
            // An empty queue after the wait means that stopping is set. While jobs remain, the
            // loop goes on even when stopping, so nothing queued is lost.
            if (jobs.empty()) {
                return;
            }
            Job job = jobs.front();
            jobs.pop_front();
            lock.unlock();
            const bool ok = FileUtil::writeAll(job.fd, job.data, job.size);
            lock.lock();
            // Only the first failure is kept, since later ones would hide where the trouble began.
            if (!ok && failedName.empty()) {
                failedError = errno;
                failedName = job.name;
            }
            // Cleared after a failure too: a producer waiting for this slot would otherwise hang
            // instead of reaching check() and reporting the error.
            busy[job.slot] = 0;
            changed.notify_all();
        }
    }

    // Reads what the helper thread writes, so it is called either with the mutex held, as in
    // waitSlot, or after the thread has been joined. A failure in one slot ends the run from
    // whichever slot asks first.
    void check() {
        if (!failedName.empty()) {
            DBWriter::failWrite("Can not write to data file ", failedName.c_str(), output.c_str(), failedError);
        }
    }

    // Returns once the slot's outstanding buffer, if any, is written.
    void waitSlot(unsigned int slot) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this, slot]() { return busy[slot] == 0; });
        check();
    }

    // Call waitSlot for the slot first: busy is a flag, not a counter, so with two jobs
    // outstanding the first to finish would mark the slot free too early.
    void submit(const Job &job) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            busy[job.slot] = 1;
            jobs.push_back(job);
        }
        changed.notify_all();
    }

    // Writes what is queued, then ends the thread.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        worker.join();
    }

    // One flag per slot, 1 from submit until the buffer is written. Like the queue, the stop flag
    // and the failure fields, it is shared between threads under the mutex.
    std::vector<char> busy;
    std::deque<Job> jobs;
    bool stopping = false;
    std::string failedName;
    int failedError = 0;
    std::string output;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread worker;
};

void DBWriter::unlockOutput() {
    if (locked) {
        OutputLock::release(dataFileName);
        locked = false;
    }
}

// Joins the helper before looking for its error, so that a failure in the very last buffer is
// still reported. Does nothing when there is no helper, so repeated calls do no harm.
void DBWriter::stopBackgroundWrites() {
    if (flusher != nullptr) {
        flusher->finish();
        flusher->check();
        delete flusher;
        flusher = nullptr;
    }
}

namespace {
// A link, device, FIFO or socket: an entry that renaming or deleting would
// replace (for every user of /dev/stdout, say) instead of writing to what it
// names.
bool isIrregular(const char *name) {
    // lstat looks at the entry itself, so a link to a regular file counts as irregular. A name
    // that does not exist gives false and is an ordinary new output.
    struct stat st;
    return lstat(name, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}
} // namespace

void DBWriter::refuseDirectoryOutput(const char *name) {
    // Found here, not when the finished output cannot be moved into place.
    if (FileUtil::directoryExists(name)) {
        Debug(Debug::ERROR) << "Output " << name << " is a directory; choose another output name\n";
        EXIT(EXIT_FAILURE);
    }
}

void DBWriter::refuseIrregularOutput(const char *name) {
    refuseDirectoryOutput(name);
    if (isIrregular(name)) {
        Debug(Debug::ERROR) << "Output " << name
                            << " is a symbolic link or not a regular file; a database is only written as "
                               "regular files. Remove it or choose another output name\n";
        EXIT(EXIT_FAILURE);
    }
}

// Decides where the slots collect their data. An ordinary name is kept as it is; an irregular one
// is refused for a database, while a flat output is redirected to a new scratch directory and its
// real name kept in flatTarget for writeThroughTarget.
void DBWriter::chooseOutputPlace() {
    // A redirection already in force stays, so dataFileName is the scratch path here and must not
    // be examined again.
    if (!flatTarget.empty()) {
        return;
    }
    refuseDirectoryOutput(dataFileName);
    if (!isIrregular(dataFileName)) {
        return;
    }
    if ((mode & ModeFlat) == 0) {
        // Does not return here: the name is known to be irregular, so this call reports it and
        // ends the run.
        refuseIrregularOutput(dataFileName);
    }
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/quelmo-out.XXXXXX";
    // mkdtemp replaces the X's in the string itself, so pattern holds the real directory name
    // afterwards.
    if (mkdtemp(&pattern[0]) == nullptr) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not create a scratch directory for " << dataFileName << " in " << pattern << ": "
                            << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
    scratchDir = pattern;
    OutputLock::noteUnfinishedDirectory(scratchDir);
    flatTarget = dataFileName;
    const std::string collected = scratchDir + "/" + FileUtil::baseName(flatTarget);
    // From here on the lock, the staging names and the slot files all derive from the scratch
    // path, which is why open() calls this before any of them.
    free(dataFileName);
    free(indexFileName);
    dataFileName = strdup(collected.c_str());
    indexFileName = strdup((collected + ".index").c_str());
}

// Delivers the collected file to the irregular target and then clears away the scratch place. The
// data file at the scratch name must be complete by now. For an ordinary output this does nothing.
void DBWriter::writeThroughTarget() {
    if (flatTarget.empty()) {
        return;
    }
    // Opened for writing without removing it: a link is followed, a device
    // or FIFO receives the bytes, and the process's own standard output or
    // error is written through its descriptor, after the log so far.
    FileUtil::copyToFlatOutput(dataFileName, flatTarget.c_str());
    // The lock (a file in the scratch directory) was taken under the
    // scratch name.
    unlockOutput();
    FileUtil::remove(dataFileName);
    // The directory can go only once it is empty, so the lock and the data file are removed before
    // it.
    FileUtil::remove(scratchDir.c_str());
    OutputLock::forgetUnfinished(scratchDir);
    free(dataFileName);
    dataFileName = strdup(flatTarget.c_str());
    flatTarget.clear();
    scratchDir.clear();
}

// Passing SIZE_MAX lets the machine decide: 32 MiB per slot with 8 GiB of memory or more,
// otherwise 8 MiB. Any other value is used as given, for each slot separately.
void DBWriter::open(size_t requestedBufferSize) {
    if (requestedBufferSize == SIZE_MAX) {
        requestedBufferSize = Util::getTotalSystemMemory() >= 8589934592ULL ? 33554432 : 8388608;
    }
    chooseOutputPlace();
    if (!locked) {
        OutputLock::acquire(dataFileName);
        locked = true;
    }
    // An older output of this name, type file included, stays untouched
    // until close(): the slots are files of the staging name.
    stagedData = DBReplace::stagedName(dataFileName);
    stagedIndex = DBReplace::stagedIndexName(dataFileName, indexFileName);
    for (unsigned int t = 0; t < threads; ++t) {
        dataFileNames[t] = makeResultFilename(stagedData.c_str(), t);
        indexFileNames[t] = makeResultFilename(stagedIndex.c_str(), t);

        dataFiles[t] = FileUtil::openAndDelete(dataFileNames[t], datafileMode.c_str());
        OutputLock::noteUnfinished(dataFileNames[t]);
        setCloseOnExec(dataFiles[t], dataFileNames[t]);
        dataFileBuffers[t] = new (std::nothrow) char[requestedBufferSize];
        Util::checkAllocation(dataFileBuffers[t], "Cannot allocate buffer for DBWriter");
        bufferSize = requestedBufferSize;
        dataFills[t] = 0;
        MemoryTracker::incrementMemory(bufferSize);

        indexFiles[t] = FileUtil::openAndDelete(indexFileNames[t], "w");
        OutputLock::noteUnfinished(indexFileNames[t]);
        setCloseOnExec(indexFiles[t], indexFileNames[t]);
        // An index buffer left from an earlier open() is used again, as its size is fixed, unlike
        // that of the data buffer.
        if (indexBuffers[t] == nullptr) {
            indexBuffers[t] = new (std::nothrow) char[indexBufferBytes];
            Util::checkAllocation(indexBuffers[t], "Cannot allocate buffer for DBWriter");
        }
        indexFills[t] = 0;

        if (mode & ModeCompressed) {
            compressedBufferSizes[t] = compressionBufferBytes;
            threadBufferSizes[t] = compressionBufferBytes;
            states[t] = EntryEmpty;
            compressedBuffers[t] = static_cast<char *>(malloc(compressionBufferBytes));
            threadBuffers[t] = static_cast<char *>(malloc(compressionBufferBytes));
            Util::checkAllocation(compressedBuffers[t], "Cannot allocate compression buffer for DBWriter");
            Util::checkAllocation(threadBuffers[t], "Cannot allocate compression buffer for DBWriter");
            MemoryTracker::incrementMemory(2 * compressionBufferBytes);
            cstreams[t] = ZSTD_createCStream();
            if (cstreams[t] == nullptr) {
                Debug(Debug::ERROR) << "ZSTD_createCStream() error in thread " << t << "\n";
                EXIT(EXIT_FAILURE);
            }
        }
    }
    // Background writing needs a second buffer of the same size per slot, which doubles the data
    // buffer memory. bufferSize is set in the loop above, so this part has to follow it.
    if (backgroundWrites && threads > 0) {
        if (spareBuffers == nullptr) {
            spareBuffers = new char *[threads]();
        }
        for (unsigned int t = 0; t < threads; ++t) {
            // A spare buffer from an earlier open() may have another size, and writeRaw swaps the
            // two buffers freely, so it is replaced rather than kept.
            delete[] spareBuffers[t];
            spareBuffers[t] = new (std::nothrow) char[bufferSize];
            Util::checkAllocation(spareBuffers[t], "Cannot allocate buffer for DBWriter");
            MemoryTracker::incrementMemory(bufferSize);
        }
        flusher = new BackgroundFlush(threads, outputName());
    }
    closed = false;
}

void DBWriter::checkClosed() {
    if (closed) {
        Debug(Debug::ERROR) << "Trying to read a closed database. Datafile=" << dataFileName << "\n";
        EXIT(EXIT_FAILURE);
    }
}

namespace {
// Valid slots are 0 to threads - 1; a larger number would index past the end of the per-slot
// tables.
void checkThread(unsigned int t, unsigned int threads) {
    if (t >= threads) {
        Debug(Debug::ERROR) << "Thread index " << t << " > maximum thread number " << threads << "\n";
        EXIT(EXIT_FAILURE);
    }
}
} // namespace

// Appends bytes to the slot's data buffer and empties it when they do not fit. Bytes reach the
// file in call order whichever path is taken. offsets is left alone, because callers count
// compressed payload before it gets here.
void DBWriter::writeRaw(const void *data, size_t size, unsigned int t, const char *what) {
    // Each slot's buffer belongs to one thread: no locking needed.
    if (size <= bufferSize - dataFills[t]) {
        if (size > 0) {
            memcpy(dataFileBuffers[t] + dataFills[t], data, size);
            dataFills[t] += size;
        }
        return;
    }
    if (flusher != nullptr) {
        // Hand the full buffer over and go on in the spare one.
        flusher->waitSlot(t);
        if (dataFills[t] > 0) {
            flusher->submit({fileno(dataFiles[t]), dataFileBuffers[t], dataFills[t], t, dataFileNames[t]});
            // After the swap the slot owns the empty buffer and the helper reads the other one.
            // The waitSlot above made sure that the spare was no longer in use.
            std::swap(dataFileBuffers[t], spareBuffers[t]);
        }
        dataFills[t] = 0;
        if (size >= bufferSize) {
            // This piece goes straight to the file, so the buffer submitted just before must be
            // written first, or the bytes would land out of order.
            flusher->waitSlot(t);
            writeFully(fileno(dataFiles[t]), static_cast<const char *>(data), size, what, dataFileNames[t], outputName());
            return;
        }
        memcpy(dataFileBuffers[t], data, size);
        dataFills[t] = size;
        return;
    }
    writeFully(fileno(dataFiles[t]), dataFileBuffers[t], dataFills[t], what, dataFileNames[t], outputName());
    dataFills[t] = 0;
    // A piece as large as the buffer gains nothing from being copied, so it is written directly
    // once the older bytes are out.
    if (size >= bufferSize) {
        writeFully(fileno(dataFiles[t]), static_cast<const char *>(data), size, what, dataFileNames[t], outputName());
        return;
    }
    memcpy(dataFileBuffers[t], data, size);
    dataFills[t] = size;
}

// Empties both buffers of a slot into their files. The wait comes first because a buffer still
// with the helper holds earlier bytes than those in dataFills.
void DBWriter::flushSlot(unsigned int t) {
    if (flusher != nullptr) {
        flusher->waitSlot(t);
    }
    if (dataFills[t] > 0) {
        writeFully(fileno(dataFiles[t]), dataFileBuffers[t], dataFills[t], "Cannot close data file ", dataFileNames[t], outputName());
        dataFills[t] = 0;
    }
    if (indexFills[t] > 0) {
        writeFully(fileno(indexFiles[t]), indexBuffers[t], indexFills[t], "Cannot close index file ",
                   indexFileNames[t], outputName());
        indexFills[t] = 0;
    }
}

// Begins an entry and remembers where it starts, from which writeEnd later derives its length. In
// compressed mode the thread buffer is emptied and the zstd stream is reset, so that every entry
// becomes a frame of its own.
void DBWriter::writeStart(unsigned int thrIdx) {
    checkClosed();
    checkThread(thrIdx, threads);
    starts[thrIdx] = offsets[thrIdx];
    if (mode & ModeCompressed) {
        states[thrIdx] = EntryEmpty;
        threadBufferOffsets[thrIdx] = 0;
        plainSizes[thrIdx] = 0;
        size_t rc = ZSTD_initCStream(cstreams[thrIdx], zstdLevel);
        if (ZSTD_isError(rc)) {
            Debug(Debug::ERROR) << "ZSTD_initCStream() error in thread " << thrIdx << ". Error "
                                << ZSTD_getErrorName(rc) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
}

// Adds a piece to the open entry. The return value is the number of compressed bytes this call
// produced, which may be 0 while zstd still holds the input back; plain and raw pieces return 0 as
// well.
size_t DBWriter::writeAdd(const char *data, size_t dataSize, unsigned int thrIdx) {
    checkClosed();
    checkThread(thrIdx, threads);
    if (!(mode & ModeCompressed)) {
        writeRaw(data, dataSize, thrIdx, "Can not write to data file ");
        offsets[thrIdx] += dataSize;
        return 0;
    }
    // Only the first piece decides, and the choice holds for the whole entry. Pieces of 10 and 500
    // bytes are both stored raw, 510 bytes together, while a first piece of 60 bytes starts a zstd
    // frame.
    if (states[thrIdx] == EntryEmpty && dataSize < rawEntryThreshold) {
        states[thrIdx] = EntryRaw;
    }
    if (states[thrIdx] == EntryRaw) {
        addToThreadBuffer(data, 1, dataSize, thrIdx);
        offsets[thrIdx] += dataSize;
        return 0;
    }
    states[thrIdx] = EntryCompressed;
    if (dataSize == 0) {
        return 0;
    }
    plainSizes[thrIdx] += dataSize;
    size_t total = 0;
    ZSTD_inBuffer input = {data, dataSize, 0};
    // One call may fill the output buffer before all input is used, so the loop runs until zstd
    // has taken every byte. What it keeps inside comes out in later calls or in writeEnd.
    while (input.pos < input.size) {
        ZSTD_outBuffer output = {compressedBuffers[thrIdx], compressedBufferSizes[thrIdx], 0};
        size_t rc = ZSTD_compressStream(cstreams[thrIdx], &output, &input);
        if (ZSTD_isError(rc)) {
            Debug(Debug::ERROR) << "ZSTD_compressStream() error in thread " << thrIdx << ". Error "
                                << ZSTD_getErrorName(rc) << "\n";
            EXIT(EXIT_FAILURE);
        }
        addToThreadBuffer(compressedBuffers[thrIdx], 1, output.pos, thrIdx);
        offsets[thrIdx] += output.pos;
        total += output.pos;
    }
    return total;
}

// Completes the entry begun by writeStart on the same slot. In compressed mode the file gets a
// 4-byte payload length, the payload and, if asked for, one trailing byte. The index length counts
// the uncompressed bytes instead: 1000 bytes packed into 300 take 305 in the file but are listed
// as 1001.
void DBWriter::writeEnd(unsigned int key, unsigned int thrIdx, bool addNullByte, bool addIndexEntry) {
    if (!(mode & ModeCompressed)) {
        if (addNullByte) {
            const char nul = '\0';
            writeRaw(&nul, 1, thrIdx, "Can not write to data file ");
            offsets[thrIdx] += 1;
        }
        if (addIndexEntry) {
            writeIndexEntry(key, starts[thrIdx], offsets[thrIdx] - starts[thrIdx], thrIdx);
        }
        return;
    }

    size_t payload;
    if (states[thrIdx] == EntryCompressed) {
        // Flush until the frame is complete; its epilogue may exceed one
        // output buffer.
        size_t remaining;
        do {
            ZSTD_outBuffer output = {compressedBuffers[thrIdx], compressedBufferSizes[thrIdx], 0};
            remaining = ZSTD_endStream(cstreams[thrIdx], &output);
            if (ZSTD_isError(remaining)) {
                Debug(Debug::ERROR) << "ZSTD_endStream() error in thread " << thrIdx << ". Error "
                                    << ZSTD_getErrorName(remaining) << "\n";
                EXIT(EXIT_FAILURE);
            }
            addToThreadBuffer(compressedBuffers[thrIdx], 1, output.pos, thrIdx);
            offsets[thrIdx] += output.pos;
        } while (remaining != 0);
        payload = threadBufferOffsets[thrIdx];
    } else {
        // Nothing but the raw pieces has moved offsets since writeStart, so the difference equals
        // the bytes in the thread buffer, or 0 when no piece was added.
        payload = offsets[thrIdx] - starts[thrIdx];
    }
    // Checked before the cast below, which would silently cut a payload of 4294967296 bytes down
    // to a length of 0.
    if (payload > maxFieldValue) {
        Debug(Debug::ERROR) << "Entry " << key << " of " << dataFileName << " needs " << payload
                            << " bytes compressed; entries of 4 GiB and more cannot be stored\n";
        EXIT(EXIT_FAILURE);
    }
    uint32_t word = static_cast<uint32_t>(payload);
    writeRaw(&word, sizeof(word), thrIdx, "Can not write entry length to data file ");
    offsets[thrIdx] += sizeof(word);
    // The payload was added to offsets while it was being collected, so only the length word and
    // the trailing byte are counted here.
    writeThreadBuffer(thrIdx, payload);
    if (addNullByte) {
        // In compressed mode the trailing byte also tells the payload kinds apart: 0xFF after raw
        // bytes, 0 after a zstd frame.
        const char flag = states[thrIdx] == EntryRaw ? static_cast<char>(0xFF) : '\0';
        writeRaw(&flag, 1, thrIdx, "Can not write to data file ");
        offsets[thrIdx] += 1;
    }
    if (addIndexEntry) {
        size_t plain = 0;
        if (states[thrIdx] == EntryCompressed) {
            plain = plainSizes[thrIdx];
        } else if (states[thrIdx] == EntryRaw) {
            plain = payload;
        }
        writeIndexEntry(key, starts[thrIdx], plain + (addNullByte ? 1 : 0), thrIdx);
    }
}

void DBWriter::writeData(const char *data, size_t dataSize, unsigned int key, unsigned int thrIdx, bool addNullByte,
                         bool addIndexEntry) {
    writeStart(thrIdx);
    writeAdd(data, dataSize, thrIdx);
    writeEnd(key, thrIdx, addNullByte, addIndexEntry);
}

// Writes key, offset and length as one tab-separated line and returns its size without the NUL.
// Each conversion returns the position after its own NUL, so p - 1 is where the separator goes.
// Key 7, offset 120 and length 31 give "7", "120" and "31" with two tabs and a newline, 9 bytes.
size_t DBWriter::indexToBuffer(char *buff1, unsigned int key, size_t offsetStart, size_t len) {
    char *p = Itoa::u32toa_sse2(key, buff1);
    *(p - 1) = '\t';
    p = Itoa::u64toa_sse2(offsetStart, p);
    *(p - 1) = '\t';
    p = Itoa::u64toa_sse2(len, p);
    *(p - 1) = '\n';
    *p = '\0';
    return static_cast<size_t>(p - buff1);
}

void DBWriter::writeIndexEntry(unsigned int key, size_t offset, size_t length, unsigned int thrIdx) {
    // An index line has at most 52 bytes (plus the NUL indexToBuffer adds).
    if (indexBufferBytes - indexFills[thrIdx] < 64) {
        writeFully(fileno(indexFiles[thrIdx]), indexBuffers[thrIdx], indexFills[thrIdx], "Can not write to index file ",
                   indexFileNames[thrIdx], outputName());
        indexFills[thrIdx] = 0;
    }
    // The next line starts on the NUL of this one, as the returned size leaves it out; the NUL
    // never reaches the file.
    indexFills[thrIdx] += indexToBuffer(indexBuffers[thrIdx] + indexFills[thrIdx], key, offset, length);
}

// Pads the slot with zero bytes up to the next page boundary. Called between entries, the padding
// belongs to none of them, because the next writeStart takes the aligned offset as its start.
void DBWriter::alignToPageSize(int thrIdx) {
    size_t page = Util::getPageSize();
    size_t current = offsets[thrIdx];
    if (current % page == 0) {
        return;
    }
    // Rounds up by masking, which needs a page size that is a power of two. With 4096-byte pages,
    // 5000 becomes 9096 and then 8192.
    size_t target = (current + page) & ~(page - 1);
    const char zero = '\0';
    for (size_t i = current; i < target; ++i) {
        writeRaw(&zero, 1, static_cast<unsigned int>(thrIdx), "Can not write to data file ");
    }
    offsets[thrIdx] = target;
}

// Collects payload in memory because the length word in front of it is known only at the end of
// the entry. The buffer keeps its grown size for later entries of the slot.
size_t DBWriter::addToThreadBuffer(const void *data, size_t itemSize, size_t itemCount, int threadIdx) {
    size_t n = itemSize * itemCount;
    size_t room = threadBufferSizes[threadIdx] - threadBufferOffsets[threadIdx];
    if (n >= room) {
        // Doubling keeps reallocations rare, and the second value covers a piece larger than the
        // buffer: 3 MiB added to a 2 MiB buffer gives 5 MiB, not 4.
        size_t capacity = std::max(threadBufferSizes[threadIdx] * 2, threadBufferSizes[threadIdx] + n);
        char *grown = static_cast<char *>(realloc(threadBuffers[threadIdx], capacity));
        if (grown == nullptr) {
            Debug(Debug::ERROR) << "Realloc of buffer for " << threadIdx << " failed. Buffer size = " << capacity
                                << "\n";
            EXIT(EXIT_FAILURE);
        }
        threadBuffers[threadIdx] = grown;
        threadBufferSizes[threadIdx] = capacity;
    }
    if (n > 0) {
        memcpy(threadBuffers[threadIdx] + threadBufferOffsets[threadIdx], data, n);
    }
    threadBufferOffsets[threadIdx] += n;
    return n;
}

// Passes the first dataSize collected bytes on to writeRaw; dataSize must not exceed what
// addToThreadBuffer has stored since writeStart. The buffer is not reset here, as the next
// writeStart does that.
size_t DBWriter::writeThreadBuffer(unsigned int idx, size_t dataSize) {
    writeRaw(threadBuffers[idx], dataSize, idx, "writeThreadBuffer: Could not write to data file ");
    return dataSize;
}
