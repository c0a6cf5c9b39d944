// Command handler `kmermatcher`: candidate pairs inside one sequence database
// in time linear in its size. Every sequence contributes a few k-mers; all
// k-mers are sorted, each group of sequences sharing one gets a centre, and
// every other member becomes a candidate of that centre. When the k-mer array
// does not fit the memory budget, the hash space is cut into ranges computed
// one after the other into split files, which are merged at the end.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BaseMatrix.h"
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "KmerExtraction.h"
#include "KmerGrouping.h"
#include "KmerMatcherResult.h"
#include "KmerSplits.h"
#include "LinearFilter.h"
#include "OutputLock.h"
#include "ParallelSort.h"
#include "Parameters.h"
#include "QuelmoMPI.h"
#include "SequenceWeights.h"
#include "Timer.h"
#include "Util.h"

namespace {

// One hash range: fill, sort by k-mer, group, sort by centre. Returns the
// array for a run without splits, else writes the split file and returns null.
template <int TYPE, typename T>
KmerPosition<T> *doComputation(size_t kmersPerSplit, size_t hashStartRange, size_t hashEndRange,
                               const std::string &splitFile, const std::string &settings,
                               DBReader<unsigned int> &reader, Parameters &par, BaseMatrix *matrix) {
    // This function owns the array until it returns or deletes it. For a range that does not end
    // at SIZE_MAX it is freed before the next range starts, so two ranges never hold their k-mers
    // in memory together.
    KmerPosition<T> *array = initKmerPositionMemory<T>(kmersPerSplit);
    // The pair holds the number of records filled and the k-mer length used. For nucleotides that
    // length replaces par.kmerSize, so whatever reads par afterwards sees the adjusted value.
    const std::pair<size_t, size_t> filled = fillKmerPositionArray<TYPE, T>(
        array, kmersPerSplit, reader, par, matrix, true, hashStartRange, hashEndRange, nullptr);
    if (TYPE == 1) {
        par.kmerSize = static_cast<int>(filled.second);
        Debug(Debug::INFO) << "\nAdjusted k-mer length " << par.kmerSize << "\n";
    }
    // An upper bound of SIZE_MAX leaves no later range that would extract k-mers from these
    // sequences, so their mapping can go before the sort. After any other range it must stay,
    // because the next fill reads the sequences again.
    if (hashEndRange == SIZE_MAX) {
        reader.unmapData();
    }
    Timer timer;
    Debug(Debug::INFO) << "Sort kmer ";
    // Only the filled records are sorted, yet the grouping calls below get the full capacity.
    // Records behind the filled ones must therefore not look like real k-mers.
    ParallelSort::sort(array, array + filled.first,
                       TYPE == 1 ? KmerPosition<T>::compareRepSequenceAndIdAndPosReverse
                                 : KmerPosition<T>::compareRepSequenceAndIdAndPos);
    Debug(Debug::INFO) << timer.lap() << "\n";
    SequenceWeights *weights = nullptr;
    // Weights can change which sequence leads a group, so the swap needs equal k-mers side by side
    // from the sort above and must be done before assignGroup works on the centres.
    if (!par.weights.empty()) {
        weights = new SequenceWeights(par.weights.c_str());
        swapCenterSequence<TYPE, T>(array, kmersPerSplit, *weights);
    }
    // Grouping works in place: the candidates end up in the first `members` records, and only
    // those are sorted by centre below.
    const size_t members = assignGroup<TYPE, T>(array, kmersPerSplit, par.includeOnlyExtendable, par.covMode,
                                                par.covThr, weights, par.clusterWeightThreshold);
    delete weights;
    timer.reset();
    Debug(Debug::INFO) << "Sort by rep. sequence ";
    ParallelSort::sort(array, array + members,
                       TYPE == 1 ? KmerPosition<T>::compareRepSequenceAndIdAndDiagReverse
                                 : KmerPosition<T>::compareRepSequenceAndIdAndDiag);
    Debug(Debug::INFO) << timer.lap() << "\n";
    if (hashEndRange == SIZE_MAX) {
        return array;
    }
    // The count is members + 1 because the record behind the last member is written too; the sort
    // above did not move it. This is a plain `if`, so both calls are compiled for either TYPE,
    // which is why they name 1 and 0 literally.
    if (TYPE == 1) {
        writeKmersToDisk<1, KmerEntryRev, T>(splitFile, array, members + 1, settings);
    } else {
        writeKmersToDisk<0, KmerEntry, T>(splitFile, array, members + 1, settings);
    }
    delete[] array;
    return nullptr;
}

template <int TYPE, typename T> int kmermatcherInner(Parameters &par, DBReader<unsigned int> &reader) {
    // The k-mer split files carry the output's name: they are the output's
    // from the first one on, so a second run must not replace them.
    DBWriter::refuseIrregularOutput(par.db2.path.c_str());
    // The guard lives until the function returns, so the lock covers writing the split files,
    // merging them and removing them.
    OutputLockGuard outputLock(par.db2.path);
    const bool fullAlphabet = par.alphSize.values.aminoacids() == 21;
    BaseMatrix *matrix = linearFilterMatrix(par.subMat, par.alphSize.values.aminoacids(), TYPE == 1,
                                            fullAlphabet ? 2.0f : 8.0f, fullAlphabet ? 0.0f : -0.2f, 2.0f);
    const size_t memoryLimit = Util::computeMemory(par.splitMemoryLimit);
    Debug(Debug::INFO) << "\n";
    const float scale = TYPE == 1 ? par.kmerPerSeqScale.values.nucleotides() : par.kmerPerSeqScale.values.aminoacids();
    const size_t records =
        computeKmerCount(reader, static_cast<size_t>(par.kmerSize), static_cast<size_t>(par.kmerPerSeq), scale);
    const size_t bytes = computeMemoryNeededLinearfilter<T>(records);
    // Rounded up: 10 GiB needed under a 4 GiB limit gives 2.5 and so 3 splits, while anything that
    // fits gives at most 1. Later choices between split files and memory test this number, not the
    // number of ranges.
    const size_t splits = static_cast<size_t>(std::ceil(static_cast<float>(bytes) / static_cast<float>(memoryLimit)));
    // The extra record makes up for the rounded-down division, and 1025 is the floor for tiny
    // inputs. With records of 16 bytes, 1,600 bytes would give 101 and be raised to 1025.
    const size_t kmersPerSplit = std::max<size_t>(1025, std::min(bytes, memoryLimit) / sizeof(KmerPosition<T>) + 1);
    const std::vector<std::pair<size_t, size_t>> ranges =
        setupKmerSplits<T>(par, matrix, reader, kmersPerSplit, splits, true);
    if (splits > 1) {
        Debug(Debug::INFO) << "Process file into " << ranges.size() << " parts\n";
    }
    // This text accompanies each split file and decides whether it can be reused. Position width
    // and capacity belong in it because they change the records and the way the hash space is cut.
    const std::string settings = linearFilterSettings(par, reader) + "position-bytes=" + SSTR(sizeof(T)) +
                                 "\nrecords-per-split=" + SSTR(kmersPerSplit) + "\n";
    std::vector<std::string> splitFiles;
    KmerPosition<T> *array = nullptr;
    for (size_t j = 0; j < ranges.size(); j++) {
        const std::string splitFile = par.db2.path + "_split_" + SSTR(j);
        const std::string rangeSettings =
            settings + "range=" + SSTR(ranges[j].first) + "," + SSTR(ranges[j].second) + "\n";
        Debug(Debug::INFO) << "Generate k-mers list for " << (j + 1) << " split\n";
        if (splits > 1 && splitIsDone(splitFile, rangeSettings)) {
            Debug(Debug::INFO) << "Reuse " << splitFile << "\n";
        } else {
            // Whatever an earlier run left under this name did not match the settings, so it is
            // cleared before the range is computed again.
            if (splits > 1) {
                removeSplit(splitFile);
            }
            array = doComputation<TYPE, T>(kmersPerSplit, ranges[j].first, ranges[j].second, splitFile, rangeSettings,
                                           reader, par, matrix);
        }
        splitFiles.push_back(splitFile);
    }

    // One flag per key, not per entry, as keys may have gaps: a last key of 9 needs 10 flags. The
    // result writers get the vector first and writeSelfEntries afterwards, so that order has to
    // stay.
    std::vector<char> repSequence(static_cast<size_t>(reader.getLastKey()) + 1, 0);
    const int outputType = TYPE == 1 ? Dbtype::BiDirectionalPrefilter : Dbtype::Prefilter;
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), 1, par.compressed, outputType);
    writer.open();
    Timer timer;
    if (splits > 1) {
        // Merging reads the split files alone, so the sequence data need not stay mapped
        // meanwhile.
        reader.unmapData();
        if (TYPE == 1) {
            mergeKmerFilesAndOutput<1, KmerEntryRev>(writer, splitFiles, repSequence);
        } else {
            mergeKmerFilesAndOutput<0, KmerEntry>(writer, splitFiles, repSequence);
        }
        for (const std::string &file : splitFiles) {
            removeSplit(file);
        }
    } else {
        // Without splits there is a single range, and its array is still in memory for direct
        // output.
        writeKmerMatcherResult<TYPE, T>(writer, array, kmersPerSplit, repSequence);
    }
    Debug(Debug::INFO) << "Time for fill: " << timer.lap() << "\n";
    writeSelfEntries(writer, reader, repSequence);
    writer.close(false, false);
    delete matrix;
    delete[] array;
    return 0;
}

// 16-bit positions hold sequences of up to 32,764 residues.
bool fitsShortPositions(DBReader<unsigned int> &reader) {
    // An empty database leaves this at 0 and gets 16-bit positions.
    size_t longest = 0;
    for (size_t id = 0; id < reader.getSize(); id++) {
        longest = std::max(longest, reader.getEntryLen(id));
    }
    // Profile entries are divided by 25 before the comparison: a length of 800,000 gives 32,000
    // and still fits, while a sequence entry of that length needs int.
    if (Dbtype::base(reader.getDbtype()) == Dbtype::Profile) {
        return std::max<size_t>(longest, 1) / 25 <= 32766;
    }
    return longest <= 32766;
}

} // namespace

int kmermatcher(int argc, const char **argv, const Command &command) {
    QuelmoMPI::init(argc, argv);
    Parameters &par = Parameters::getInstance();
    // Defaults come before parsing so that options on the command line override them.
    setLinearFilterDefault(&par);
    par.parseParameters(argc, argv, command, false, 0, 0);
    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    announceLinearFilterInput(par, reader, argc, argv, command);
    const bool nucleotide = Dbtype::base(reader.getDbtype()) == Dbtype::Nucleotide;
    const bool shortPositions = fitsShortPositions(reader);
    if (nucleotide) {
        // Type and position width are template arguments, so the run-time choice is made once here
        // and the inner loops carry no test for it.
        shortPositions ? kmermatcherInner<1, short>(par, reader) : kmermatcherInner<1, int>(par, reader);
    } else {
        shortPositions ? kmermatcherInner<0, short>(par, reader) : kmermatcherInner<0, int>(par, reader);
    }
    reader.close();
    return 0;
}
