// Command handler `kmerindexdb`: builds the linear-search index
// <kmerIndexDB>.linidx of a sequence database: one occurrence of every
// selected k-mer in a code grid, plus copies of the sequence and header
// databases so that the index can stand in for the database.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Application.h"
#include "BaseMatrix.h"
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "IndexEntryWriter.h"
#include "KmerSearch.h"
#include "KmerSplits.h"
#include "LinearFilter.h"
#include "LinsearchIndexReader.h"
#include "OutputLock.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"
#include "QuelmoMPI.h"
#include "ReplaceMarker.h"
#include "Timer.h"
#include "Util.h"

namespace {

// 0: build; 1: an up-to-date index is there, nothing to do.
int checkExistingIndex(Parameters &par, const std::string &indexPath, int dbType) {
    // What a stopped run left (no type file yet, or a replacement under way)
    // is no index: it is built again.
    if (par.checkCompatible == 0 || !FileUtil::fileExists(indexPath.c_str()) ||
        !FileUtil::fileExists((indexPath + ".dbtype").c_str()) || ReplaceMarker::marked(indexPath)) {
        // With --check-compatibility 0 the existing index is not even opened, and the rebuild goes
        // ahead.
        return 0;
    }
    Debug(Debug::INFO) << "Check index " << indexPath << "\n";
    DBReader<unsigned int> index(indexPath.c_str(), (indexPath + ".index").c_str(), 1,
                                 DBReader<unsigned int>::LoadData);
    index.open(DBReader<unsigned int>::OrderNatural);
    // findIncompatibleParameter skips the alphabet size for nucleotides, so a user who set it is
    // told that it has no effect on the verdict.
    if (Dbtype::base(dbType) == Dbtype::Nucleotide && par.PARAM_ALPH_SIZE.wasSet) {
        Debug(Debug::WARNING) << "Alphabet size is not taken into account for compatibility check in nucleotide "
                                 "search.\n";
    }
    std::string verdict;
    // The version is checked first because the other entries are read only from an index of the
    // current version.
    if (LinsearchIndexReader::checkIfIndexFile(&index)) {
        verdict = LinsearchIndexReader::findIncompatibleParameter(index, par, dbType);
        if (verdict.empty()) {
            index.close();
            Debug(Debug::INFO) << "Index is already up to date and compatible. Force recreation with "
                                  "--check-compatibility 0 parameter.\n";
            return 1;
        }
    }
    // Closed before returning, since the caller goes on to write a new index under the same path.
    index.close();
    // Value 2 stops the run and leaves the old index as it is; other nonzero values warn and
    // rebuild.
    if (par.checkCompatible == 2) {
        Debug(Debug::ERROR) << "Index is incompatible. Incompatible parameter: " << verdict << "\n";
        EXIT(EXIT_FAILURE);
    }
    Debug(Debug::WARNING) << "Index is incompatible and will be recreated. Incompatible parameter: " << verdict << "\n";
    return 0;
}

void writeCopies(DBWriter &writer, const Parameters &par, int threads) {
    using IndexEntryWriter::writeAlias;
    using IndexEntryWriter::writeDatabase;
    // When both paths are equal, the second set of entries is an alias that reuses the offsets of
    // the first, so the sequences and headers are stored only once.
    const bool same = par.db1.path == par.db2.path;
    DBReader<unsigned int> sequences(par.db1.path.c_str(), par.db1.indexPath.c_str(), threads,
                                     DBReader<unsigned int>::LoadData);
    sequences.open(DBReader<unsigned int>::OrderNatural);
    // The offsets returned here say where the copy lies in the index; writeAlias below needs them,
    // so the copy has to come first.
    const std::pair<size_t, size_t> seqOffsets =
        writeDatabase(writer, &sequences, PrefilteringIndexReader::DBR1INDEX, "DBR1INDEX",
                      PrefilteringIndexReader::DBR1DATA, "DBR1DATA", 0);
    if (same) {
        writeAlias(writer, &sequences, seqOffsets, PrefilteringIndexReader::DBR2INDEX,
                   PrefilteringIndexReader::DBR2DATA, 0);
    } else {
        DBReader<unsigned int> source(par.db2.path.c_str(), par.db2.indexPath.c_str(), threads,
                                      DBReader<unsigned int>::LoadData);
        source.open(DBReader<unsigned int>::OrderNatural);
        writeDatabase(writer, &source, PrefilteringIndexReader::DBR2INDEX, "DBR2INDEX",
                      PrefilteringIndexReader::DBR2DATA, "DBR2DATA", 0);
        source.close();
    }
    // Stays open until here because writeAlias still takes the reader as an argument.
    sequences.close();
    DBReader<unsigned int> headers(par.db1.headerPath.c_str(), par.db1.headerIndexPath.c_str(), threads,
                                   DBReader<unsigned int>::LoadData);
    headers.open(DBReader<unsigned int>::OrderNatural);
    const std::pair<size_t, size_t> headerOffsets =
        writeDatabase(writer, &headers, PrefilteringIndexReader::HDR1INDEX, "HDR1INDEX",
                      PrefilteringIndexReader::HDR1DATA, "HDR1DATA", 0);
    // The headers follow the same scheme as the sequences: an alias for one shared database, a
    // second full copy otherwise.
    if (same) {
        writeAlias(writer, &headers, headerOffsets, PrefilteringIndexReader::HDR2INDEX,
                   PrefilteringIndexReader::HDR2DATA, 0);
    } else {
        DBReader<unsigned int> sourceHeaders(par.db2.headerPath.c_str(), par.db2.headerIndexPath.c_str(), threads,
                                             DBReader<unsigned int>::LoadData);
        sourceHeaders.open(DBReader<unsigned int>::OrderNatural);
        writeDatabase(writer, &sourceHeaders, PrefilteringIndexReader::HDR2INDEX, "HDR2INDEX",
                      PrefilteringIndexReader::HDR2DATA, "HDR2DATA", 0);
        sourceHeaders.close();
    }
    headers.close();
}

} // namespace

// Runs in three stages: derive the settings and leave if a fitting index exists, extract and thin
// out the k-mers per hash range, then write all entries to the index. The k-mers come from db1,
// while db2 gives the index and the split files their names.
int kmerindexdb(int argc, const char **argv, const Command &command) {
    using IndexEntryWriter::writeEntry;
    QuelmoMPI::init(argc, argv);
    Parameters &par = Parameters::getInstance();
    setLinearFilterDefault(&par);
    par.parseParameters(argc, argv, command, false, 0, 0);
    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    const int dbType = reader.getDbtype();
    const bool nucleotide = Dbtype::base(dbType) == Dbtype::Nucleotide;
    // Needs the opened reader, and must come before the compatibility check, which compares the k,
    // alphabet and pattern completed here.
    announceLinearFilterInput(par, reader, argc, argv, command);
    const std::string indexPath = LinsearchIndexReader::indexName(par.db2.path);
    // Held over the k-mer split files (named after the database) too: a
    // second run must neither replace them nor the index under a running one.
    OutputLockGuard indexLock(indexPath);
    if (checkExistingIndex(par, indexPath, dbType) == 1) {
        reader.close();
        return 0;
    }

    BaseMatrix *matrix =
        linearFilterMatrix(par.seedSubMat, par.alphSize.values.aminoacids(), nucleotide, 2.0f, 0.0f, 2.0f);
    // Taken from the matrix actually built, not from the amino-acid parameter, which does not
    // describe a nucleotide alphabet. The grid and the META entry both use this value.
    const int alphabetSize = matrix->alphabetSize;
    const size_t memoryLimit = Util::computeMemory(par.splitMemoryLimit);
    Debug(Debug::INFO) << "\n";
    const float scale = nucleotide ? par.kmerPerSeqScale.values.nucleotides() : par.kmerPerSeqScale.values.aminoacids();
    const size_t total =
        computeKmerCount(reader, static_cast<size_t>(par.kmerSize), static_cast<size_t>(par.kmerPerSeq), scale);
    // Bytes for the estimated upper bound of records, multiplied by pickNSimKmer when that is
    // above 1.
    const size_t needed = sizeof(KmerPosition<short>) * total * static_cast<size_t>(std::max(1, par.pickNSimKmer));
    // Rounded up, so a need of 25 GB under a limit of 10 GB asks for 3 splits.
    const size_t splits = static_cast<size_t>(std::ceil(static_cast<float>(needed) / static_cast<float>(memoryLimit)));
    // Counted in records, not bytes: as many as needed or as fit the limit, plus one, and never
    // below 1025. A need of 500 records gives 1025, a need of 16000 within the limit gives 16001.
    const size_t capacity = std::max<size_t>(1025, std::min(needed, memoryLimit) / sizeof(KmerPosition<short>) + 1);
    const std::vector<std::pair<size_t, size_t>> ranges =
        setupKmerSplits<short>(par, matrix, reader, capacity, splits, false);
    Debug(Debug::INFO) << "Process file into " << ranges.size() << " parts\n";

    // The extraction reports the k-mer length it used, which can exceed --kmer-size; the grid has
    // to fit the longest over all ranges, so its size is final only after the loop.
    int gridKmerSize = par.kmerSize;
    std::vector<std::string> splitFiles;
    KmerPosition<short> *array = nullptr;
    size_t kept = 0;
    for (size_t j = 0; j < ranges.size(); j++) {
        Debug(Debug::INFO) << "Generate k-mers list " << j << "\n";
        // Each round extracts only the k-mers whose hash lies in this range, so equal k-mers meet
        // in the same round and one pass of pickCenterKmer finds them all.
        KmerSearch::ExtractedKmers kmers =
            KmerSearch::extractKmerAndSort(capacity, ranges[j].first, ranges[j].second, reader, par, matrix);
        gridKmerSize = std::max(gridKmerSize, static_cast<int>(kmers.kmerSize));
        // The whole capacity is passed as the bound; the scan ends earlier, at the first empty
        // record.
        kept = nucleotide ? LinsearchIndexReader::pickCenterKmer<1>(kmers.array, capacity)
                          : LinsearchIndexReader::pickCenterKmer<0>(kmers.array, capacity);
        // With several ranges, each thinned-out array goes to disk and is freed before the next
        // extraction, so only one is in memory at a time. A single range keeps its array and needs
        // no file.
        if (ranges.size() > 1) {
            splitFiles.push_back(par.db2.path + "_split_" + SSTR(j));
            LinsearchIndexReader::writeKmerIndexToDisk(splitFiles.back(), kmers.array, kept);
            delete[] kmers.array;
        } else {
            array = kmers.array;
        }
    }

    Timer timer;
    DBWriter writer(indexPath.c_str(), (indexPath + ".index").c_str(), 1, DBWriter::ModePlain, Dbtype::Index);
    writer.open();
    const std::string version = QUELMO_CURRENT_INDEX_VERSION;
    // checkIfIndexFile compares the start of this entry with the same constant, so an index with
    // another version text is not taken as current.
    writeEntry(writer, PrefilteringIndexReader::VERSION, "VERSION", version.c_str(), version.size(), 0);
    IndexMeta meta;
    meta.maxSeqLength = static_cast<int>(par.maxSeqLen);
    // The k asked for, which the compatibility check compares with the parameter. The grid's own
    // length may be larger and goes into compBiasCorr below, so a reader of the grid must take it
    // from there.
    meta.kmerSize = par.kmerSize;
    meta.compBiasCorr = gridKmerSize;
    meta.alphabetSize = alphabetSize;
    // Stored as 0 or 1 whatever the value of mask, the form that findIncompatibleParameter
    // compares with.
    meta.masked = par.mask > 0 ? 1 : 0;
    meta.spaced = par.spacedKmerMode != 0 ? 1 : 0;
    meta.kmerScore = 0;
    meta.seqType = dbType;
    meta.srcSeqType = FileUtil::parseDbType(par.db2.path.c_str());
    meta.headers1 = 1;
    meta.headers2 = par.db1.path == par.db2.path ? 1 : 0;
    meta.splits = 0;
    // The struct is stored as its raw bytes, so a change to the order or type of its fields
    // changes the format of the index.
    writeEntry(writer, PrefilteringIndexReader::META, "META", &meta, sizeof(meta), 0);
    if (ranges.size() > 1) {
        // Extraction is over, so the sequence data can go before the split files are mapped. The
        // reader itself stays open because the number of entries is still asked for below.
        reader.unmapData();
        nucleotide ? LinsearchIndexReader::mergeAndWriteIndex<1>(writer, splitFiles, alphabetSize, gridKmerSize)
                   : LinsearchIndexReader::mergeAndWriteIndex<0>(writer, splitFiles, alphabetSize, gridKmerSize);
        // The split files can be deleted only now, as the merge reads its records straight from
        // their mappings.
        for (const std::string &file : splitFiles) {
            FileUtil::remove(file.c_str());
        }
    } else {
        nucleotide ? LinsearchIndexReader::writeIndex<1>(writer, array, kept, alphabetSize, gridKmerSize)
                   : LinsearchIndexReader::writeIndex<0>(writer, array, kept, alphabetSize, gridKmerSize);
    }
    // Still null after a merge, where delete[] does nothing; otherwise it frees the array of the
    // single range.
    delete[] array;
    // Copied into a 64-bit variable so that the entry is eight bytes wide whatever the size of
    // size_t.
    const uint64_t sequenceCount = reader.getSize();
    writeEntry(writer, PrefilteringIndexReader::SEQCOUNT, "SEQCOUNT", &sequenceCount, sizeof(sequenceCount), 0);
    // the matrix as --seed-sub-mat names it (a reduced matrix has no text of
    // its own), which is what the compatibility check compares
    const std::pair<std::string, std::string> seed = BaseMatrix::unserialize(
        nucleotide ? par.seedSubMat.values.nucleotides().c_str() : par.seedSubMat.values.aminoacids().c_str());
    // If the parameter yields a name but no matrix text, the text of the matrix in use is stored
    // under that name.
    const std::string matrixText = seed.second.empty() ? matrix->matrixText : seed.second;
    char *serializedMatrix = BaseMatrix::serialize(seed.first, matrixText);
    // The size must be computed from the same name and text that were serialized, or the entry
    // would not match the buffer.
    writeEntry(writer, PrefilteringIndexReader::SCOREMATRIXNAME, "SCOREMATRIXNAME", serializedMatrix,
               BaseMatrix::memorySize(seed.first, matrixText), 0);
    free(serializedMatrix);
    // Without a pattern the entry is left out altogether, so readers of the index must cope with
    // its absence.
    if (!par.spacedKmerPattern.empty()) {
        writeEntry(writer, PrefilteringIndexReader::SPACEDPATTERN, "SPACEDPATTERN", par.spacedKmerPattern.c_str(),
                   par.spacedKmerPattern.size(), 0);
    }
    // writeCopies opens the databases again with readers of its own, so this one is no longer
    // needed.
    reader.close();
    writeCopies(writer, par, par.threads);
    // the program's version text, as "quelmo version" prints it
    const std::string generator = ::version;
    writeEntry(writer, PrefilteringIndexReader::GENERATOR, "GENERATOR", generator.c_str(), generator.size(), 0);
    Debug(Debug::INFO) << "Time for fill: " << timer.lap() << "\n";
    writer.close(false, true);
    // Kept until the end of the writing because its text may have gone into the matrix entry
    // above.
    delete matrix;
    return 0;
}
