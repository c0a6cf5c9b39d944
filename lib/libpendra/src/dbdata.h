// Host side of the engine's target database: length-sorted sequences held as
// three parallel arrays (residue bytes, 64-bit start offsets plus one end
// offset, 32-bit lengths), the 36 length partitions every database is counted
// into, the non-owning view through which the engine reads a database or a
// slice of one, the database kinds (caller memory, file-backed mapped or read
// in, generated, counts only) with their loaders, and the two splits of a view.
#ifndef PENDRA_DBDATA_H
#define PENDRA_DBDATA_H

#include <array>
#include <climits>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace trelvik {

constexpr int numLengthPartitions = 36;

// Inclusive upper length bound of each partition; partition k holds the
// lengths L with bound[k-1] < L <= bound[k].
constexpr std::array<int, numLengthPartitions> lengthPartitionBoundaries = {
    48,  64,  80,  96,  112, 128, 144, 160, 176, 192, 208, 224,  240,  256,  288,  320,  352,  384,
    416, 448, 480, 512, 576, 640, 704, 768, 832, 896, 960, 1024, 1088, 1152, 1216, 1280, 8000, INT_MAX - 1};

struct DBdataMetaData {
    std::vector<int> lengthBoundaries;
    std::vector<size_t> numSequencesPerLengthPartition;
};

// Counts n ascending lengths into the 36 partitions (one binary search per
// partition, each starting where the previous one ended).
void countSequencesPerLengthPartition(const int *lengths, size_t n, DBdataMetaData &out);

struct DBGlobalInfo {};

struct QuelmoDB;
struct ExternalDB;
struct DBdata;
struct DB;
struct DBdataWithVectors;
struct DBWithVectors;
struct PseudoDBdata;
struct PseudoDB;

// Window onto a database. Offsets index chars directly and stay absolute, so
// a sub-view only re-bases the three per-sequence arrays.
struct DBdataView {
    size_t firstSequence = 0;
    size_t lastSequence = 0;
    size_t globalSequenceOffset = 0;
    const char *chars = nullptr;
    const int *lengths = nullptr;
    const size_t *offsets = nullptr;
    const char *headers = nullptr;
    const size_t *headerOffsets = nullptr;

    DBdataView() = default;
    DBdataView(size_t firstSequence, size_t lastSequence, size_t globalSequenceOffset, const char *chars,
               const int *lengths, const size_t *offsets, const char *headers, const size_t *headerOffsets);
    // Sequences [first, last) of parent, relative to parent.
    DBdataView(const DBdataView &parent, size_t first, size_t last);
    explicit DBdataView(const QuelmoDB &db);
    explicit DBdataView(const DBdata &data);
    explicit DBdataView(const DBdataWithVectors &data);
    explicit DBdataView(const PseudoDBdata &data);

    size_t numSequences() const { return lastSequence - firstSequence; }
    size_t numChars() const { return offsets[lastSequence] - offsets[firstSequence]; }
};

// Arrays owned by the caller, who keeps them alive and unchanged while the
// database or a view of it is used. No header data: a view reports the
// residues as headers.
struct QuelmoDB {
    DBGlobalInfo info;
    size_t numSequences = 0;
    char *chars = nullptr;
    size_t *offsets = nullptr;
    int *lengths = nullptr;
    size_t numChars = 0;
    DBdataMetaData metaData;
};

// Counts only, for a database whose data lives in another process's device memory.
struct ExternalDB {
    DBGlobalInfo info;
    size_t numSequences = 0;
    size_t numChars = 0;
    DBdataMetaData metaData;
};

class MappedFileException : public std::exception {
  public:
    explicit MappedFileException(std::string message) : message(std::move(message)) {}
    const char *what() const noexcept override { return message.c_str(); }

  private:
    std::string message;
};

class LoadDBException : public std::exception {
  public:
    LoadDBException() : message("LoadDBException") {}
    explicit LoadDBException(std::string message) : message(std::move(message)) {}
    const char *what() const noexcept override { return message.c_str(); }

  private:
    std::string message;
};

// One whole file mapped into memory; unmapped and closed on destruction.
struct MappedFile {
    struct Options {
        bool readaccess = true;
        bool writeaccess = false;
        bool prefault = false;
    };

    MappedFile(const std::string &filename, Options options);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    int fd = -1;
    size_t size = 0;
    void *data = nullptr;
    std::string filename;
    Options options;
};

struct DBdata {
    size_t globalSequenceOffset = 0;
    std::unique_ptr<MappedFile> chars;
    std::unique_ptr<MappedFile> lengths;
    std::unique_ptr<MappedFile> offsets;
    std::unique_ptr<MappedFile> headers;
    std::unique_ptr<MappedFile> headerOffsets;
    DBdataMetaData metaData;

    size_t numSequences() const { return lengths ? lengths->size / sizeof(int) : 0; }
};

struct DB {
    DBGlobalInfo info;
    DBdata data;
};

struct DBdataWithVectors {
    size_t globalSequenceOffset = 0;
    std::vector<char> chars;
    std::vector<int> lengths;
    std::vector<size_t> offsets;
    std::vector<char> headers;
    std::vector<size_t> headerOffsets;
    DBdataMetaData metaData;
};

struct DBWithVectors {
    DBGlobalInfo info;
    DBdataWithVectors data;
};

// Generated database of num sequences of one length, each in a slot of the
// length rounded up to 4, residues as codes 0..20.
struct PseudoDBdata {
    PseudoDBdata(size_t num, int length, bool allSame, int randomSeed);

    size_t paddedSequenceLength = 0;
    std::vector<char> chars;
    std::vector<int> lengths;
    std::vector<size_t> offsets;
    std::vector<char> headers;
    std::vector<size_t> headerOffsets;
    DBdataMetaData metaData;
};

struct PseudoDB {
    DBGlobalInfo info;
    PseudoDBdata data;
};

QuelmoDB loadQuelmoDB(size_t numSequences, char *chars, size_t *offsets, int *lengths, size_t numChars);
ExternalDB loadExternalDB(size_t numSequences, size_t numChars, DBdataMetaData metaData);
PseudoDB loadPseudoDB(size_t num, size_t length, bool allSame, int randomSeed);
DB loadDB(const std::string &prefix, bool writeAccess, bool prefault);
DBWithVectors loadDBWithVectors(const std::string &prefix);
void loadDBdata(const std::string &chunkPrefix, DBdata &out, bool writeAccess, bool prefault,
                size_t globalSequenceOffset);
void loadDBdata(const std::string &chunkPrefix, DBdataWithVectors &out, size_t globalSequenceOffset);
void readGlobalDbInfo(const std::string &prefix, DBGlobalInfo &out);
void writeGlobalDbInfo(const std::string &prefix, const DBGlobalInfo &info);

// Reads a whole file of raw T values; a trailing partial element is zero-filled.
template <class T> void loadTrivialVectorFromFile(std::vector<T> &out, const std::string &filename);

// Consecutive parts of at most sequencesPerPart sequences (at least 1).
std::vector<DBdataView> partitionDBdata_by_numberOfSequences(const DBdataView &view, size_t sequencesPerPart);
// Consecutive parts: a part takes every following sequence whose start offset
// is at most its own start offset plus charsPerPart.
std::vector<DBdataView> partitionDBdata_by_numberOfChars(const DBdataView &view, size_t charsPerPart);

// True when the parts cover whole's sequences in order with the same residue
// and header bytes.
bool isValidPartitioning(const std::vector<DBdataView> &parts, const DBdataView &whole);
void assertValidPartitioning(const std::vector<DBdataView> &parts, const DBdataView &whole);

} // namespace trelvik

#endif
