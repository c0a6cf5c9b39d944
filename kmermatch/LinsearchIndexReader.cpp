// Naming, finding and checking a linear-search index, and building its grid.
#include "LinsearchIndexReader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <sys/mman.h>

#include "BaseMatrix.h"
#include "Debug.h"
#include "FileUtil.h"
#include "KmerIndex.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"
#include "Util.h"

bool LinsearchIndexReader::checkIfIndexFile(DBReader<unsigned int> *reader) {
    // A key missing from the database comes back as UINT_MAX, so any database without a version
    // entry is turned down here, before its data is read.
    const unsigned int id = reader->getId(PrefilteringIndexReader::VERSION);
    if (id == UINT_MAX) {
        return false;
    }
    const char *version = reader->getData(id, 0);
    const size_t length = std::strlen(QUELMO_CURRENT_INDEX_VERSION);
    // The length test runs first so that strncmp never compares past a short entry. Strictly
    // greater means the entry needs at least one byte beyond the version text, and further text
    // after that prefix is accepted.
    return reader->getEntryLen(id) > length && std::strncmp(version, QUELMO_CURRENT_INDEX_VERSION, length) == 0;
}

std::string LinsearchIndexReader::searchForIndex(const std::string &db) {
    return PrefilteringIndexReader::usableIndex(indexName(db));
}

// One "name=value" line per setting, each closed by a newline. findIncompatibleParameter compares
// this text with the stored one line by line and by position, so renaming, reordering or inserting
// a line, or formatting a value differently, makes indexes that hold the older text count as
// incompatible.
std::string LinsearchIndexReader::selectionSettings(const Parameters &par) {
    std::string text;
    text += "hashShift=" + SSTR(par.hashShift) + "\n";
    text += "kmerPerSeq=" + SSTR(par.kmerPerSeq) + "\n";
    // Both scales share one line, so a change to either the amino-acid or the nucleotide value is
    // reported as kmerPerSeqScale.
    text += "kmerPerSeqScale=" + SSTR(par.kmerPerSeqScale.values.aminoacids(), 6) + "," +
            SSTR(par.kmerPerSeqScale.values.nucleotides(), 6) + "\n";
    text += "adjustKmerLength=" + SSTR(par.adjustKmerLen) + "\n";
    text += "ignoreMultiKmer=" + SSTR(par.ignoreMultiKmer) + "\n";
    text += "maskProb=" + SSTR(par.maskProb, 6) + "\n";
    text += "maskLowerCase=" + SSTR(par.maskLowerCase) + "\n";
    text += "maskNrepeats=" + SSTR(par.maskNRepeat) + "\n";
    return text;
}

std::string LinsearchIndexReader::storedSelectionSettings(DBReader<unsigned int> &reader) {
    const unsigned int id = reader.getId(KMERSELECTION);
    if (id == UINT_MAX) {
        return "";
    }
    const size_t length = reader.getEntryLen(id);
    // Drops the last stored byte, which is not part of the text; the test for zero keeps length -
    // 1 from wrapping around on an empty entry.
    return std::string(reader.getData(id, 0), length > 0 ? length - 1 : 0);
}

std::string LinsearchIndexReader::storedSetting(DBReader<unsigned int> &reader, const std::string &name,
                                                const std::string &fallback) {
    // The newline put in front lets the first line match the same pattern as the others. With "\n"
    // before and "=" after the name, a search for kmerPerSeq cannot stop at kmerPerSeqScale.
    const std::string stored = "\n" + storedSelectionSettings(reader);
    const size_t at = stored.find("\n" + name + "=");
    if (at == std::string::npos) {
        return fallback;
    }
    // Skips the newline, the name and the equals sign. In "\nhashShift=67\n" the match is at 0 and
    // the name has 9 characters, so start is 11 and the next newline at 13 gives a length of 2.
    // Without a closing newline the huge count is cut by substr to the rest of the text.
    const size_t start = at + name.size() + 2;
    return stored.substr(start, stored.find('\n', start) - start);
}

std::string LinsearchIndexReader::findIncompatibleParameter(DBReader<unsigned int> &reader, Parameters &par,
                                                            int dbType) {
    // The checks stop at the first difference, so the returned name is one mismatch and not a full
    // list. Par must already hold the derived k, alphabet and pattern, since those are compared as
    // they stand.
    const IndexMeta meta = PrefilteringIndexReader::getMetadata(&reader);
    if (static_cast<int>(par.maxSeqLen) != meta.maxSeqLength) return "maxSeqLen";
    if (dbType != meta.seqType) return "seqType";
    // The amino-acid alphabet setting has no bearing on a nucleotide index, so it is compared for
    // the other types only.
    if (Dbtype::base(dbType) != Dbtype::Nucleotide && par.alphSize.values.aminoacids() != meta.alphabetSize)
        return "alphabetSize";
    if (par.kmerSize != meta.kmerSize) return "kmerSize";
    // The index stores masking as 0 or 1, so the parameter is reduced the same way before the
    // comparison.
    if ((par.mask > 0 ? 1 : 0) != meta.masked) return "maskMode";
    if (par.spacedKmerMode != meta.spaced) return "spacedKmer";
    const std::string matrixName = PrefilteringIndexReader::getSubstitutionMatrixName(&reader);
    // Only matrix names are compared, not scores, and a match with either the amino-acid or the
    // nucleotide seed matrix is enough.
    if (matrixName != BaseMatrix::unserializeName(par.seedSubMat.values.aminoacids().c_str()) &&
        matrixName != BaseMatrix::unserializeName(par.seedSubMat.values.nucleotides().c_str()))
        return "seedScoringMatrixFile";
    if (PrefilteringIndexReader::getSpacedPattern(&reader) != par.spacedKmerPattern) return "spacedKmerPattern";
    // an index of an earlier build that recorded further selection settings
    // is also checked against them
    const std::string stored = storedSelectionSettings(reader);
    if (stored.empty()) {
        return "";
    }
    const std::string current = selectionSettings(par);
    // b walks the current text and a the stored one, one line each per round. The loop ends with
    // the current text, so extra stored lines at the end are ignored, while a stored text that
    // runs out yields an empty line and hence a mismatch.
    size_t a = 0, b = 0;
    while (b < current.size()) {
        const size_t currentEnd = current.find('\n', b);
        const size_t storedEnd = a < stored.size() ? stored.find('\n', a) : std::string::npos;
        const std::string line = current.substr(b, currentEnd - b);
        const std::string storedLine =
            a < stored.size() ? stored.substr(a, storedEnd == std::string::npos ? std::string::npos : storedEnd - a)
                              : std::string();
        if (line != storedLine) {
            // The part before the equals sign is the setting's name, for example maskProb from a
            // differing maskProb line.
            return line.substr(0, line.find('='));
        }
        b = currentEnd + 1;
        a = storedEnd == std::string::npos ? stored.size() : storedEnd + 1;
    }
    return "";
}

// Compacts in place in one pass: kept never runs ahead of the start of the current run, so no
// unread record is overwritten. Only neighbours are joined, so the array must be sorted by code
// with the strand ignored. Codes 5, 5, 9, empty become 5, 9, empty and the result is 2.
template <int TYPE> size_t LinsearchIndexReader::pickCenterKmer(KmerPosition<short> *array, size_t n) {
    // For nucleotides the strand bit is set on both sides of a comparison, so the same k-mer seen
    // on either strand forms one run. The record kept still has its own bit, which writeIndex
    // needs.
    auto norm = [](uint64_t code) { return TYPE == 1 ? withStrandBit(code) : code; };
    size_t kept = 0;
    size_t i = 0;
    while (i < n && array[i].kmer != KMER_EMPTY) {
        const uint64_t code = norm(array[i].kmer);
        const KmerPosition<short> first = array[i];
        while (i < n && array[i].kmer != KMER_EMPTY && norm(array[i].kmer) == code) {
            i++;
        }
        // A nucleotide code whose only clear bit is the strand bit turns into the empty mark once
        // normalized; such a run is left out.
        if (code != KMER_EMPTY) {
            array[kept++] = first;
        }
    }
    // When no record was dropped this writes to array[n], so the array must have room for n + 1
    // records.
    array[kept].kmer = KMER_EMPTY;
    return kept;
}

template <int TYPE>
void LinsearchIndexReader::writeIndex(DBWriter &writer, const KmerPosition<short> *array, size_t n, int alphabetSize,
                                      int kmerSize) {
    // The grid has one letter fewer than the alphabet because the wildcard never occurs in a
    // stored code: 21 letters give a grid of 20.
    KmerIndex index(alphabetSize - 1, kmerSize);
    index.startEntries(writer);
    // The bound is tested before the record is read, so n = 0 is fine even with a null array and
    // yields an index without records.
    for (size_t i = 0; i < n && array[i].kmer != KMER_EMPTY; i++) {
        const uint64_t code = TYPE == 1 ? (array[i].kmer & ~KMER_STRAND_BIT) : array[i].kmer;
        // A clear strand bit marks the reverse strand. The bit is taken out of the code above, so
        // the direction has to be passed on separately.
        const bool reverse = TYPE == 1 && (array[i].kmer & KMER_STRAND_BIT) == 0;
        index.addRecord(writer, code, reverse, array[i].id, array[i].pos, array[i].seqLen);
    }
    index.finish(writer);
}

void LinsearchIndexReader::writeKmerIndexToDisk(const std::string &fileName, const KmerPosition<short> *array,
                                                size_t n) {
    // The records are written as raw memory with no header, so mergeAndWriteIndex must use the
    // same record layout. With n = 0 an empty file is still created, and the merge can open it
    // like the others.
    FILE *file = fopen(fileName.c_str(), "wb");
    if (file == nullptr) {
        perror(fileName.c_str());
        EXIT(EXIT_FAILURE);
    }
    if (n > 0 && fwrite(array, sizeof(KmerPosition<short>), n, file) != n) {
        Debug(Debug::ERROR) << "Cannot write file " << fileName << ": " << strerror(errno) << "\n";
        EXIT(EXIT_FAILURE);
    }
    if (fclose(file) != 0) {
        // Buffered data may reach the disk only at fclose, so its result counts as a write error
        // too. errno is saved first because the logging could change it.
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << fileName << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

namespace {

// One candidate of the merge: a record with its strand bit moved out of the code into strandClear,
// and the number of the split file that supplies the next candidate.
struct FileKmer {
    uint64_t kmer;
    unsigned int id;
    unsigned int file;
    short seqLen;
    short pos;
    unsigned char strandClear;
};

// smallest (kmer, id, pos) on top
struct CompareRepSequenceAndIdAndDiag {
    bool operator()(const FileKmer &a, const FileKmer &b) const {
        // std::priority_queue puts the largest element on top, so the comparisons are reversed to
        // bring up the smallest.
        if (a.kmer != b.kmer) return a.kmer > b.kmer;
        if (a.id != b.id) return a.id > b.id;
        return a.pos > b.pos;
    }
};

template <int TYPE> FileKmer toFileKmer(const KmerPosition<short> &record, unsigned int file) {
    FileKmer k;
    k.kmer = TYPE == 1 ? (record.kmer & ~KMER_STRAND_BIT) : record.kmer;
    k.id = record.id;
    k.file = file;
    k.seqLen = record.seqLen;
    k.pos = record.pos;
    k.strandClear = TYPE == 1 && (record.kmer & KMER_STRAND_BIT) == 0 ? 1 : 0;
    return k;
}

} // namespace

template <int TYPE>
void LinsearchIndexReader::mergeAndWriteIndex(DBWriter &writer, const std::vector<std::string> &fileNames,
                                              int alphabetSize, int kmerSize) {
    // codes of exact k-mers never hold the wildcard, so the grid of A - 1
    // letters holds them, as for an index written in one piece
    KmerIndex index(alphabetSize - 1, kmerSize);
    index.startEntries(writer);
    Debug(Debug::INFO) << "Merge splits ... ";
    const size_t files = fileNames.size();
    std::vector<FILE *> handles(files);
    std::vector<const KmerPosition<short> *> records(files, nullptr);
    std::vector<size_t> sizes(files, 0), counts(files, 0), positions(files, 0);
    std::priority_queue<FileKmer, std::vector<FileKmer>, CompareRepSequenceAndIdAndDiag> heap;
    for (size_t f = 0; f < files; f++) {
        handles[f] = FileUtil::openFileOrDie(fileNames[f].c_str(), "r", true);
        const size_t size = FileUtil::getFileSize(fileNames[f]);
        // An empty file is not mapped, since a mapping of length zero fails; its count stays 0 and
        // it never enters the heap.
        if (size > 0 && size != SIZE_MAX) {
            records[f] = static_cast<const KmerPosition<short> *>(FileUtil::mmapFile(handles[f], &sizes[f]));
            counts[f] = sizes[f] / sizeof(KmerPosition<short>);
        }
        if (counts[f] > 0) {
            // The heap holds at most one record per file, and positions[f] is the next one to
            // read. This gives a globally ascending order only if each file is itself sorted by
            // code, as pickCenterKmer leaves it.
            heap.push(toFileKmer<TYPE>(records[f][0], static_cast<unsigned int>(f)));
            positions[f] = 1;
        }
    }
    bool first = true;
    uint64_t previous = 0;
    while (!heap.empty()) {
        // A copy, not a reference, because the pop and push that follow rearrange the heap.
        const FileKmer top = heap.top();
        heap.pop();
        if (positions[top.file] < counts[top.file]) {
            heap.push(toFileKmer<TYPE>(records[top.file][positions[top.file]++], top.file));
        }
        // Code 0 is a valid k-mer and also the starting value of previous, so first is needed to
        // let it through. Files holding 3, 8 and 5, 8 give 3, 5, 8, with the second 8 skipped.
        if (first || top.kmer != previous) {
            index.addRecord(writer, top.kmer, top.strandClear != 0, top.id, top.pos, top.seqLen);
            previous = top.kmer;
            first = false;
        }
    }
    for (size_t f = 0; f < files; f++) {
        // Closing the file does not end its mapping, which is released separately with the size
        // that mmapFile reported.
        if (fclose(handles[f]) != 0) {
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot close file " << fileNames[f] << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
        if (records[f] != nullptr) {
            FileUtil::munmapData(const_cast<KmerPosition<short> *>(records[f]), sizes[f]);
        }
    }
    index.finish(writer);
}

// The template bodies live in this source file, so other sources can link only against the
// variants instantiated here: 0 for plain codes, 1 for codes with a strand bit.
template size_t LinsearchIndexReader::pickCenterKmer<0>(KmerPosition<short> *, size_t);
template size_t LinsearchIndexReader::pickCenterKmer<1>(KmerPosition<short> *, size_t);
template void LinsearchIndexReader::writeIndex<0>(DBWriter &, const KmerPosition<short> *, size_t, int, int);
template void LinsearchIndexReader::writeIndex<1>(DBWriter &, const KmerPosition<short> *, size_t, int, int);
template void LinsearchIndexReader::mergeAndWriteIndex<0>(DBWriter &, const std::vector<std::string> &, int, int);
template void LinsearchIndexReader::mergeAndWriteIndex<1>(DBWriter &, const std::vector<std::string> &, int, int);
