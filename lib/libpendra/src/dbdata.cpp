// Loaders, partition counts and splits of the engine's host database model.
#include "dbdata.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelvik {

void countSequencesPerLengthPartition(const int *lengths, size_t n, DBdataMetaData &out) {
    out.lengthBoundaries.assign(lengthPartitionBoundaries.begin(), lengthPartitionBoundaries.end());
    out.numSequencesPerLengthPartition.assign(numLengthPartitions, 0);
    const int *end = lengths + n;
    const int *s = lengths;
    for (int k = 0; k < numLengthPartitions; k++) {
        const int bound = lengthPartitionBoundaries[k];
        const int t = bound == INT_MAX ? bound : bound + 1;
        const int *p = std::lower_bound(s, end, t);
        out.numSequencesPerLengthPartition[k] = static_cast<size_t>(p - s);
        s = p;
    }
}

DBdataView::DBdataView(size_t firstSequence, size_t lastSequence, size_t globalSequenceOffset, const char *chars,
                       const int *lengths, const size_t *offsets, const char *headers, const size_t *headerOffsets)
    : firstSequence(firstSequence), lastSequence(lastSequence), globalSequenceOffset(globalSequenceOffset),
      chars(chars), lengths(lengths), offsets(offsets), headers(headers), headerOffsets(headerOffsets) {}

DBdataView::DBdataView(const DBdataView &parent, size_t first, size_t last)
    : firstSequence(first), lastSequence(last), globalSequenceOffset(parent.globalSequenceOffset + first),
      chars(parent.chars), lengths(parent.lengths + parent.firstSequence),
      offsets(parent.offsets + parent.firstSequence), headers(parent.headers),
      headerOffsets(parent.headerOffsets + parent.firstSequence) {}

DBdataView::DBdataView(const QuelmoDB &db)
    : DBdataView(0, db.numSequences, 0, db.chars, db.lengths, db.offsets, db.chars, db.offsets) {}

DBdataView::DBdataView(const DBdata &data)
    : DBdataView(0, data.numSequences(), data.globalSequenceOffset, static_cast<const char *>(data.chars->data),
                 static_cast<const int *>(data.lengths->data), static_cast<const size_t *>(data.offsets->data),
                 static_cast<const char *>(data.headers->data), static_cast<const size_t *>(data.headerOffsets->data)) {
}

DBdataView::DBdataView(const DBdataWithVectors &data)
    : DBdataView(0, data.lengths.size(), data.globalSequenceOffset, data.chars.data(), data.lengths.data(),
                 data.offsets.data(), data.headers.data(), data.headerOffsets.data()) {}

DBdataView::DBdataView(const PseudoDBdata &data)
    : DBdataView(0, data.lengths.size(), 0, data.chars.data(), data.lengths.data(), data.offsets.data(),
                 data.headers.data(), data.headerOffsets.data()) {}

MappedFile::MappedFile(const std::string &name, Options opts) : filename(name), options(opts) {
    struct stat st;
    if (stat(filename.c_str(), &st) != 0) {
        throw MappedFileException("Could not determine file size of file " + filename);
    }
    size = static_cast<size_t>(st.st_size);
    fd = open(filename.c_str(), options.writeaccess ? O_RDWR : O_RDONLY);
    if (fd == -1) {
        perror("open");
        throw MappedFileException("Could not open file " + filename);
    }
    int prot = PROT_READ | (options.writeaccess ? PROT_WRITE : 0);
    int flags = (options.writeaccess ? MAP_SHARED : MAP_PRIVATE) | (options.prefault ? MAP_POPULATE : 0);
    void *p = mmap(nullptr, size, prot, flags, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        throw MappedFileException("Could not map file " + filename);
    }
    data = p;
}

MappedFile::~MappedFile() {
    munmap(data, size);
    close(fd);
}

QuelmoDB loadQuelmoDB(size_t numSequences, char *chars, size_t *offsets, int *lengths, size_t numChars) {
    QuelmoDB db;
    db.numSequences = numSequences;
    db.chars = chars;
    db.offsets = offsets;
    db.lengths = lengths;
    db.numChars = numChars;
    countSequencesPerLengthPartition(lengths, numSequences, db.metaData);
    return db;
}

ExternalDB loadExternalDB(size_t numSequences, size_t numChars, DBdataMetaData metaData) {
    ExternalDB db;
    db.numSequences = numSequences;
    db.numChars = numChars;
    db.metaData = std::move(metaData);
    return db;
}

namespace {
// Residue code of a letter (case-insensitive); anything else is the mask code 20.
char residueCode(char byte) {
    static const signed char codes[26] = {0,  2,  1,  2,  3,  4,  5,  6,  7,  9,  8,  9,  10,
                                          11, 20, 12, 13, 14, 15, 16, 20, 17, 18, 20, 19, 3};
    int x = (static_cast<unsigned char>(byte) & ~0x20) - 'A';
    return x < 0 || x > 25 ? 20 : codes[x];
}
} // namespace

PseudoDBdata::PseudoDBdata(size_t num, int length, bool allSame, int randomSeed) {
    if (length < 0) {
        throw std::invalid_argument("PseudoDBdata: negative sequence length");
    }
    const size_t L = static_cast<size_t>(length);
    paddedSequenceLength = (L + 3) / 4 * 4;
    chars.assign(num * paddedSequenceLength, 0);
    lengths.assign(num, length);
    offsets.assign(num + 1, 0);
    headers.assign(num, 'H');
    headerOffsets.assign(num + 1, 0);

    std::mt19937 gen(static_cast<std::mt19937::result_type>(randomSeed));
    const uint32_t bucket = 4294967295u / 20;
    const char *letters = "ARNDCQEGHILKMFPSTWYV";
    auto randomLetter = [&]() {
        uint32_t draw;
        do {
            draw = static_cast<uint32_t>(gen());
        } while (draw >= 20 * bucket);
        return letters[draw / bucket];
    };
    if (allSame) {
        std::string seq(L, 'A');
        for (size_t i = 0; i < L; i++) {
            seq[i] = randomLetter();
        }
        for (size_t j = 0; j < num; j++) {
            std::copy(seq.begin(), seq.end(), chars.begin() + j * paddedSequenceLength);
        }
    } else {
        for (char &c : chars) {
            c = randomLetter();
        }
    }
    for (size_t j = 0; j <= num; j++) {
        offsets[j] = j * paddedSequenceLength;
        headerOffsets[j] = j;
    }
    for (char &c : chars) {
        c = residueCode(c);
    }
    metaData.lengthBoundaries.assign(lengthPartitionBoundaries.begin(), lengthPartitionBoundaries.end());
    metaData.numSequencesPerLengthPartition.assign(numLengthPartitions, 0);
    for (int k = 0; k < numLengthPartitions; k++) {
        int lower = k == 0 ? 0 : lengthPartitionBoundaries[k - 1];
        if (lower < length && length <= lengthPartitionBoundaries[k]) {
            metaData.numSequencesPerLengthPartition[k] = num;
        }
    }
}

PseudoDB loadPseudoDB(size_t num, size_t length, bool allSame, int randomSeed) {
    return PseudoDB{DBGlobalInfo{}, PseudoDBdata(num, static_cast<int>(length), allSame, randomSeed)};
}

void readGlobalDbInfo(const std::string &prefix, DBGlobalInfo &) {
    std::ifstream in(prefix + "metadata", std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot open file " + prefix + "metadata");
    }
}

void writeGlobalDbInfo(const std::string &prefix, const DBGlobalInfo &) {
    std::ofstream out(prefix + "metadata", std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("Cannot open output file " + prefix + "metadata");
    }
}

template <class T> void loadTrivialVectorFromFile(std::vector<T> &out, const std::string &filename) {
    struct stat st;
    if (stat(filename.c_str(), &st) != 0) {
        throw std::runtime_error("Could not determine file size of file " + filename);
    }
    const size_t bytes = static_cast<size_t>(st.st_size);
    out.assign((bytes + sizeof(T) - 1) / sizeof(T), T{});
    std::ifstream in(filename, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot open file " + filename);
    }
    in.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(bytes));
}

template void loadTrivialVectorFromFile<char>(std::vector<char> &, const std::string &);
template void loadTrivialVectorFromFile<int>(std::vector<int> &, const std::string &);
template void loadTrivialVectorFromFile<size_t>(std::vector<size_t> &, const std::string &);

void loadDBdata(const std::string &chunkPrefix, DBdata &out, bool writeAccess, bool prefault,
                size_t globalSequenceOffset) {
    MappedFile::Options lazy{true, writeAccess, false};
    MappedFile::Options eager{true, writeAccess, prefault};
    out.headers = std::make_unique<MappedFile>(chunkPrefix + "headers", lazy);
    out.headerOffsets = std::make_unique<MappedFile>(chunkPrefix + "headeroffsets", lazy);
    out.chars = std::make_unique<MappedFile>(chunkPrefix + "chars", eager);
    out.lengths = std::make_unique<MappedFile>(chunkPrefix + "lengths", eager);
    out.offsets = std::make_unique<MappedFile>(chunkPrefix + "offsets", eager);
    out.globalSequenceOffset = globalSequenceOffset;
    countSequencesPerLengthPartition(static_cast<const int *>(out.lengths->data), out.numSequences(), out.metaData);
}

void loadDBdata(const std::string &chunkPrefix, DBdataWithVectors &out, size_t globalSequenceOffset) {
    loadTrivialVectorFromFile(out.headers, chunkPrefix + "headers");
    loadTrivialVectorFromFile(out.headerOffsets, chunkPrefix + "headeroffsets");
    loadTrivialVectorFromFile(out.chars, chunkPrefix + "chars");
    loadTrivialVectorFromFile(out.lengths, chunkPrefix + "lengths");
    loadTrivialVectorFromFile(out.offsets, chunkPrefix + "offsets");
    out.globalSequenceOffset = globalSequenceOffset;
    countSequencesPerLengthPartition(out.lengths.data(), out.lengths.size(), out.metaData);
}

DB loadDB(const std::string &prefix, bool writeAccess, bool prefault) {
    try {
        DB db;
        readGlobalDbInfo(prefix, db.info);
        loadDBdata(prefix + "0", db.data, writeAccess, prefault, 0);
        return db;
    } catch (const MappedFileException &e) {
        throw LoadDBException(e.what());
    } catch (...) {
        throw LoadDBException();
    }
}

DBWithVectors loadDBWithVectors(const std::string &prefix) {
    try {
        DBWithVectors db;
        readGlobalDbInfo(prefix, db.info);
        loadDBdata(prefix + "0", db.data, 0);
        return db;
    } catch (...) {
        throw LoadDBException();
    }
}

std::vector<DBdataView> partitionDBdata_by_numberOfSequences(const DBdataView &view, size_t sequencesPerPart) {
    if (sequencesPerPart == 0) {
        throw std::invalid_argument("partitionDBdata_by_numberOfSequences: part size must be at least 1");
    }
    std::vector<DBdataView> parts;
    const size_t n = view.numSequences();
    for (size_t first = 0; first < n; first += sequencesPerPart) {
        parts.emplace_back(view, first, std::min(n, first + sequencesPerPart));
    }
    return parts;
}

std::vector<DBdataView> partitionDBdata_by_numberOfChars(const DBdataView &view, size_t charsPerPart) {
    std::vector<DBdataView> parts;
    const size_t *begin = view.offsets + view.firstSequence;
    const size_t *end = view.offsets + view.lastSequence + 1;
    const size_t endOffset = view.offsets[view.lastSequence];
    if (endOffset <= *begin) {
        return parts;
    }
    const size_t n = view.numSequences();
    std::vector<size_t> boundaries{0};
    size_t h = *begin;
    while (true) {
        // Unsigned wrap-around of h + charsPerPart would cut parts short: saturate.
        const size_t limit = charsPerPart > SIZE_MAX - h ? SIZE_MAX : h + charsPerPart;
        const size_t *p = std::upper_bound(begin, end, limit);
        if (p == end) {
            boundaries.push_back(n);
            break;
        }
        size_t j = static_cast<size_t>(p - begin);
        h = begin[j];
        if (h >= endOffset) {
            // Trailing sequences without residues join the last part.
            boundaries.push_back(n);
            break;
        }
        boundaries.push_back(j);
    }
    for (size_t i = 0; i + 1 < boundaries.size(); i++) {
        parts.emplace_back(view, boundaries[i], boundaries[i + 1]);
    }
    return parts;
}

bool isValidPartitioning(const std::vector<DBdataView> &parts, const DBdataView &whole) {
    size_t p = 0;
    for (const DBdataView &part : parts) {
        for (size_t i = 0; i < part.numSequences(); i++, p++) {
            if (p >= whole.numSequences()) {
                return false;
            }
            const size_t a = part.firstSequence + i;
            const size_t b = whole.firstSequence + p;
            if (part.lengths[a] != whole.lengths[b] || part.chars + part.offsets[a] != whole.chars + whole.offsets[b] ||
                part.headers + part.headerOffsets[a] != whole.headers + whole.headerOffsets[b] ||
                part.headerOffsets[a + 1] - part.headerOffsets[a] !=
                    whole.headerOffsets[b + 1] - whole.headerOffsets[b]) {
                return false;
            }
        }
    }
    return true;
}

void assertValidPartitioning(const std::vector<DBdataView> &parts, const DBdataView &whole) {
    (void)parts;
    (void)whole;
    assert(isValidPartitioning(parts, whole));
}

} // namespace trelvik
