// Command handler `kmersearch`: pairs of query sequences and index sequences
// that share an exactly matching selected k-mer, from a merge join of the
// sorted query k-mers with the records of a linear-search index.
#include <algorithm>
#include <cmath>
#include <string>
#include <sys/mman.h>
#include <vector>

#include "BaseMatrix.h"
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "KmerIndex.h"
#include "KmerSearch.h"
#include "KmerSplits.h"
#include "LinearFilter.h"
#include "LinsearchIndexReader.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"
#include "QuelmoMPI.h"
#include "Util.h"

namespace {

// Returns a pointer into the reader's mapped data, so it is valid only as long as that mapping. A
// missing key ends the program, since getId reports it as UINT_MAX, which must not reach getData.
const char *entryData(DBReader<unsigned int> &index, unsigned int key) {
    const unsigned int id = index.getId(key);
    if (id == UINT_MAX) {
        Debug(Debug::ERROR) << "Entry " << key << " is missing from index " << index.getDataFileName() << "\n";
        EXIT(EXIT_FAILURE);
    }
    return index.getData(id, 0);
}

template <int TYPE>
void searchRange(DBReader<unsigned int> &index, DBReader<unsigned int> &query, Parameters &par, BaseMatrix *matrix,
                 size_t capacity, const std::pair<size_t, size_t> &range, bool split, const std::string &dataName,
                 const std::string &indexName, const std::string &settings, int outputType) {
    // Remapping comes first because the three pointers below point into the mapping. They are
    // looked up anew for each range and not kept between calls.
    index.remapData();
    const uint64_t entryCount =
        *reinterpret_cast<const uint64_t *>(entryData(index, PrefilteringIndexReader::ENTRIESNUM));
    const KmerIndexEntry *entries =
        reinterpret_cast<const KmerIndexEntry *>(entryData(index, PrefilteringIndexReader::ENTRIES));
    const uint64_t *offsets =
        reinterpret_cast<const uint64_t *>(entryData(index, PrefilteringIndexReader::ENTRIESOFFSETS));
    // The join reads the index records front to back, which the hint tells the kernel. It affects
    // speed only, so a failure is logged and the search goes on; an empty index has nothing to
    // advise on.
    if (entryCount > 0 && posix_madvise(const_cast<KmerIndexEntry *>(entries), entryCount * sizeof(KmerIndexEntry),
                                        POSIX_MADV_SEQUENTIAL) != 0) {
        Debug(Debug::ERROR) << "KmerIndex posix_madvise returned an error\n";
    }
    KmerIndex kmerIndex(entries, offsets, entryCount);
    KmerSearch::ExtractedKmers kmers =
        KmerSearch::extractKmerAndSort(capacity, range.first, range.second, query, par, matrix);
    // Matches overwrite the query k-mers in the same array. From here on only the first `results`
    // records count, and kmers.count no longer describes the content.
    const size_t results = KmerSearch::searchInIndex<TYPE>(kmers.array, kmers.count, kmerIndex, par.resultDirection);
    // A run without splits writes the final database directly. This is the only branch that uses
    // indexName; split parts are addressed by dataName alone.
    if (!split) {
        DBWriter writer(dataName.c_str(), indexName.c_str(), 1, par.compressed, outputType);
        writer.open();
        KmerSearch::writeResult<TYPE>(writer, kmers.array, results);
        writer.close(false, true);
    } else if (TYPE == 1) {
        // An empty k-mer marks the end of the part, so the array needs one slot behind the last
        // match. A range without matches still writes this one record, which leaves a valid part
        // for the merge and for reuse.
        kmers.array[results].kmer = KMER_EMPTY;
        writeKmersToDisk<1, KmerEntryRev, short>(dataName, kmers.array, results + 1, settings, true);
    } else {
        kmers.array[results].kmer = KMER_EMPTY;
        writeKmersToDisk<0, KmerEntry, short>(dataName, kmers.array, results + 1, settings);
    }
    delete[] kmers.array;
}

} // namespace

int kmersearch(int argc, const char **argv, const Command &command) {
    QuelmoMPI::init(argc, argv);
    Parameters &par = Parameters::getInstance();
    setLinearFilterDefault(&par);
    par.parseParameters(argc, argv, command, false, 0, 0);
    // Checked before the reader opens the file, since the metadata and record lookups below make
    // sense only for an index.
    if (Dbtype::base(FileUtil::parseDbType(par.db2.path.c_str())) != Dbtype::Index) {
        Debug(Debug::ERROR) << "Create index before calling kmersearch with quelmo createlinindex.\n";
        EXIT(EXIT_FAILURE);
    }
    DBReader<unsigned int> index(par.db2.path.c_str(), par.db2.indexPath.c_str(), 1, DBReader<unsigned int>::LoadData);
    index.open(DBReader<unsigned int>::OrderNatural);
    const IndexMeta meta = PrefilteringIndexReader::getMetadata(&index);
    // The index fixes k-mer length, spacing, alphabet and sequence length, and these lines
    // overwrite what the command line set. Query k-mers built in another way would not be
    // comparable with the stored ones. They must be set before the matrix, the k-mer count and the
    // extraction use par.
    par.kmerSize = meta.kmerSize;
    par.spacedKmerMode = meta.spaced == 1 ? 1 : 0;
    par.alphSize = MultiParam<NuclAA<int>>(NuclAA<int>(meta.alphabetSize, meta.alphabetSize));
    par.maxSeqLen = static_cast<size_t>(meta.maxSeqLength);
    // the hash seed decides which k-mers are selected: queries use the index's
    par.hashShift = std::atoi(LinsearchIndexReader::storedSetting(index, "hashShift", SSTR(par.hashShift)).c_str());

    DBReader<unsigned int> query(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                 DBReader<unsigned int>::LoadData);
    query.open(DBReader<unsigned int>::OrderNatural);
    // Only the base types are compared, so a nucleotide query against a protein index stops here,
    // before any k-mer is extracted.
    if (Dbtype::base(query.getDbtype()) != Dbtype::base(meta.seqType)) {
        Debug(Debug::ERROR) << "Dbtype of query and target database do not match !\n";
        EXIT(EXIT_FAILURE);
    }
    const bool nucleotide = Dbtype::base(query.getDbtype()) == Dbtype::Nucleotide;
    setKmerLengthAndAlphabet(par, query.getAminoAcidDBSize(), query.getDbtype());
    // Printed after the index values are in place, so the log shows the parameters the search runs
    // with.
    par.printParameters(command.name, argc, argv, *command.options);

    const size_t memoryLimit = Util::computeMemory(par.splitMemoryLimit);
    const float scale = nucleotide ? par.kmerPerSeqScale.values.nucleotides() : par.kmerPerSeqScale.values.aminoacids();
    // Each selected k-mer can bring similar ones, so the estimate is multiplied by their number:
    // 1,000 k-mers with pickNSimKmer at 3 need room for 3,000 records. Values of 0 or below count
    // as 1, which keeps the estimate from vanishing.
    const size_t needed =
        sizeof(KmerPosition<short>) *
        computeKmerCount(query, static_cast<size_t>(par.kmerSize), static_cast<size_t>(par.kmerPerSeq), scale) *
        static_cast<size_t>(std::max(1, par.pickNSimKmer));
    BaseMatrix *matrix =
        linearFilterMatrix(par.seedSubMat, par.alphSize.values.aminoacids(), nucleotide, 8.0f, -0.2f, 8.0f);
    // Rounded up, so 9 GiB needed under a 4 GiB limit makes 3 splits, and a need equal to the
    // limit makes 1.
    const size_t splits = static_cast<size_t>(std::ceil(static_cast<float>(needed) / static_cast<float>(memoryLimit)));
    // Capacity is the smaller of need and limit in records, plus one for the rounding, and never
    // below 1025.
    const size_t capacity = std::max<size_t>(1025, std::min(needed, memoryLimit) / sizeof(KmerPosition<short>) + 1);
    const std::vector<std::pair<size_t, size_t>> ranges =
        setupKmerSplits<short>(par, matrix, query, capacity, splits, false);
    const int outputType = nucleotide ? Dbtype::BiDirectionalPrefilter : Dbtype::Prefilter;
    Debug(Debug::INFO) << "Process file into " << ranges.size() << " parts\n";
    const bool split = splits >= 2;
    // Parts depend on the index as well as on the query, so its path and data size are included: a
    // part made from an index that differs in either is computed again.
    const std::string settings = linearFilterSettings(par, query) + "index=" + par.db2.path + "," +
                                 SSTR(index.getTotalDataSize()) + "\ncapacity=" + SSTR(capacity) +
                                 "\nlines=per strand, most matched diagonal\n";
    std::vector<std::string> parts;
    for (size_t i = 0; i < ranges.size(); i++) {
        std::pair<std::string, std::string> names(par.db3.path, par.db3.indexPath);
        if (split) {
            names = Util::createTmpFileNames(par.db3.path, par.db3.indexPath, static_cast<int>(i));
        }
        // Added before the reuse test, because a part that is skipped below must still take part
        // in the merge.
        parts.push_back(names.first);
        const std::string rangeSettings =
            settings + "range=" + SSTR(ranges[i].first) + "," + SSTR(ranges[i].second) + "\n";
        // An interrupted run continues here: finished parts with the same settings and range are
        // kept.
        if (split && splitIsDone(names.first, rangeSettings)) {
            continue;
        }
        if (split) {
            removeSplit(names.first);
        }
        // TYPE is a compile-time argument, so the run-time type selects one of two instantiations.
        if (nucleotide) {
            searchRange<1>(index, query, par, matrix, capacity, ranges[i], split, names.first, names.second,
                           rangeSettings, outputType);
        } else {
            searchRange<0>(index, query, par, matrix, capacity, ranges[i], split, names.first, names.second,
                           rangeSettings, outputType);
        }
    }
    // The last range is done and the merge needs only the parts, so matrix, index and query are
    // released before it starts.
    delete matrix;
    index.close();
    query.close();
    // the parts on disk make the output, also where the split ranges came
    // out as one (else the run would end without an output database)
    if (split) {
        DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), 1, par.compressed, outputType);
        writer.open();
        // Left empty, where kmermatcher passes one flag per key: no self entries are added after
        // this merge, so nobody needs to know which centres were written.
        std::vector<char> noCentres;
        // The record type must be the one searchRange wrote the parts with, KmerEntryRev for
        // nucleotides and KmerEntry otherwise, or the bytes would be misread.
        if (nucleotide) {
            mergeKmerFilesAndOutput<1, KmerEntryRev>(writer, parts, noCentres);
        } else {
            mergeKmerFilesAndOutput<0, KmerEntry>(writer, parts, noCentres);
        }
        for (const std::string &part : parts) {
            removeSplit(part);
        }
        writer.close(false, true);
    }
    return 0;
}
