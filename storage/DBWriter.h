// Write side of a database. Each thread slot writes its own data file and
// index file, so a parallel loop writes without locks; close() joins the
// slots into one database (one data file or split data files), sorts the
// index by key and writes the type file last. The slots and the joined files
// live under the staging name of the output (DBReplace.h) until close()
// replaces an older output of that name by them: a run that fails leaves the
// older output as it was. Also the static merge of finished part databases
// and the renumbering helpers.
#ifndef QUELMO_DBWRITER_H
#define QUELMO_DBWRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "DBReader.h"

typedef struct ZSTD_CCtx_s ZSTD_CStream;

// Returns a malloc'ed "name.number"; the caller frees it.
char *makeResultFilename(const char *name, size_t number);

class DBWriter {
  public:
    static constexpr size_t ModePlain = 0;
    static constexpr size_t ModeCompressed = 1;
    static constexpr size_t ModeTextKeys = 2;
    // The output is one flat file (a table, FASTA, a report): close() joins
    // the slots into it and removes the index. A link, a device or a FIFO at
    // its name is written through (so /dev/stdout streams); without this
    // mode such a name is refused, since a database is renamed into place.
    static constexpr size_t ModeFlat = 4;

    static constexpr int EntryEmpty = 0;
    static constexpr int EntryRaw = 1;
    static constexpr int EntryCompressed = 2;

    DBWriter(const char *dataFileName, const char *indexFileName, unsigned int threads, size_t mode, int dbtype);
    ~DBWriter();

    DBWriter(const DBWriter &) = delete;
    DBWriter &operator=(const DBWriter &) = delete;

    // bufferSize all ones: 32 MiB per stream on machines with >= 8 GiB, else 8 MiB.
    void open(size_t bufferSize = SIZE_MAX);
    // Before open: full data buffers are written by a helper thread while the
    // caller fills a second buffer per slot, so a single-threaded producer
    // does not wait for the kernel. Doubles the data buffer memory.
    void enableBackgroundWrites() { backgroundWrites = true; }
    // merge: one data file instead of split files; needsSort: index in key order.
    void close(bool merge = false, bool needsSort = true);
    // Before close: the output's companions are links to those of input (its
    // header database, lookup, ...; files selects them, neither the data nor
    // its index or type file). close() makes the links under the staging name
    // beside the new output and replaces the older output with all of them as
    // one set, both databases marked until every file is in place: no kill
    // leaves the new entries beside the older headers unmarked, and no
    // companion of an older output stays.
    void linkCompanions(const std::string &input, DBFiles::Files files) {
        linkedInput = input;
        linkedFiles = files;
    }

    char *getDataFileName() { return dataFileName; }
    char *getIndexFileName() { return indexFileName; }
    unsigned int getThreads() const { return threads; }
    // Bytes written so far by thread slot t (offset within its own data file).
    size_t getOffset(unsigned int t) const { return offsets[t]; }
    size_t getStart(unsigned int t) const { return starts[t]; }

    void writeStart(unsigned int thrIdx = 0);
    size_t writeAdd(const char *data, size_t dataSize, unsigned int thrIdx = 0);
    void writeEnd(unsigned int key, unsigned int thrIdx = 0, bool addNullByte = true, bool addIndexEntry = true);
    void writeData(const char *data, size_t dataSize, unsigned int key, unsigned int thrIdx = 0,
                   bool addNullByte = true, bool addIndexEntry = true);
    void writeIndexEntry(unsigned int key, size_t offset, size_t length, unsigned int thrIdx);
    // Formats "key\toffset\tlength\n" plus a NUL; returns the length without the NUL.
    // The buffer needs room for 54 bytes.
    static size_t indexToBuffer(char *buff1, unsigned int key, size_t offsetStart, size_t len);
    void alignToPageSize(int thrIdx = 0);
    void checkClosed();
    size_t addToThreadBuffer(const void *data, size_t itemSize, size_t itemCount, int threadIdx);
    size_t writeThreadBuffer(unsigned int idx, size_t dataSize);

    // Joins fileCount thread or part files into dataFile/indexFile.
    static void mergeResults(const char *dataFile, const char *indexFile, const char **dataFileNames,
                             const char **indexFileNames, size_t fileCount, bool mergeDatafiles, bool textKeys = false,
                             bool needsSort = true);
    // Joins finished part databases into one with a single data file and a
    // sorted index; the first part's type file becomes the result's.
    static void mergeResults(const std::string &dataFile, const std::string &indexFile,
                             const std::vector<std::pair<std::string, std::string>> &files, bool textKeys = false);
    static void mergeIndex(const char **indexFileNames, unsigned int fileCount, const std::vector<size_t> &dataSizes);
    static void sortIndex(const char *inFile, const char *outFile, bool textKeys);
    static void writeDbtypeFile(const char *dataFile, int dbtype, bool compressed);
    // Ends the process when name is a link, a device, a FIFO or a socket: a
    // database is renamed into place and would replace it. Modules that
    // clean up their outputs on failure call it before they touch them.
    // A directory is refused too.
    static void refuseIrregularOutput(const char *name);
    // The name messages give the output when it is written under another
    // (its staging name); by default the writer's data file name.
    void setOutputName(const std::string &name) { shownName = name; }
    // Ends the process when name is a directory (or a link to one).
    static void refuseDirectoryOutput(const char *name);
    // Ends the process after a failed write or close of the file name of
    // the output, with the cause (the errno value error).
    [[noreturn]] static void failWrite(const char *what, const char *name, const char *output, int error);

    template <typename T> static void writeIndex(FILE *outFile, size_t indexSize, T *index);
    template <typename T> static void writeIndexEntryToFile(FILE *outFile, char *buff1, T &index);

    // New keys 0..n-1 in the order of a reader sort mode; only the index is
    // rewritten. With a parent database, also a lookup of the parent keys.
    static void createRenumberedDB(const std::string &dataFile, const std::string &indexFile,
                                   const std::string &origData, const std::string &origIndex, int sortMode);
    // Copies every entry of reader, in local-id order, into this open writer.
    void sortDatafileByIdOrder(DBReader<unsigned int> &reader);

  private:
    void writeRaw(const void *data, size_t size, unsigned int t, const char *what);
    // Hands the slot's buffered data and index bytes to the kernel when the
    // writer closes; a failure is reported as a failed close.
    void flushSlot(unsigned int t);
    // Ends the run when a slot's file is no longer at its name (moved or
    // removed by someone else): its data would not reach the output.
    void checkSlotFiles();
    void flushSlotsSideBySide();
    void stopBackgroundWrites();
    // The output lock (OutputLock.h) is held from open to close: a second
    // writer of the same output fails at once.
    void unlockOutput();
    // The name the output was given (a flat output collected elsewhere keeps
    // its own).
    const char *outputName() const;
    // Before open: a flat output whose name is not a regular file is
    // collected in a private scratch directory and copied through at close.
    void chooseOutputPlace();
    void writeThroughTarget();
    // The links of linkCompanions, made under the staging name: their
    // suffixes, for the replacement of the older output.
    std::vector<std::string> stageCompanionLinks();

    // Each slot buffers its data and index bytes itself and writes them with
    // write(2) in large blocks: per-entry stdio calls cost more than the copy.
    static constexpr size_t indexBufferBytes = 262144;

    char *dataFileName;
    char *indexFileName;
    // Where the output is built until close() puts it in place.
    std::string stagedData;
    std::string stagedIndex;
    FILE **dataFiles;
    char **dataFileBuffers;
    size_t *dataFills;
    char **indexBuffers;
    size_t *indexFills;
    size_t bufferSize;
    bool backgroundWrites;
    char **spareBuffers;
    struct BackgroundFlush *flusher;
    FILE **indexFiles;
    char **dataFileNames;
    char **indexFileNames;
    char **compressedBuffers;
    size_t *compressedBufferSizes;
    char **threadBuffers;
    size_t *threadBufferSizes;
    size_t *threadBufferOffsets;
    size_t *starts;
    size_t *offsets;
    int *states;
    ZSTD_CStream **cstreams;
    // Plain bytes fed into the current compressed entry of each slot.
    size_t *plainSizes;
    unsigned int threads;
    size_t mode;
    int dbtype;
    bool closed;
    bool locked;
    std::string datafileMode;
    // Set when a flat output is written through: the name given and the
    // scratch directory that holds the writer's own files meanwhile.
    std::string flatTarget;
    std::string shownName;
    std::string scratchDir;
    // Set by linkCompanions.
    std::string linkedInput;
    DBFiles::Files linkedFiles = 0;
};

// Appends the whole content of every file, in order, to out (raw descriptors).
namespace Concat {
void concatFiles(const std::vector<FILE *> &files, FILE *out);
}

#endif
