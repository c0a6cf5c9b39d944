// Extraction of one hash range, the index join and the result writer of the
// linear search (see KmerSearch.h).
#include "KmerSearch.h"

#include <string>

#include "Debug.h"
#include "KmerExtraction.h"
#include "KmerMatcherResult.h"
#include "LinearFilter.h"
#include "PairDiagonals.h"
#include "ParallelSort.h"
#include "Parameters.h"
#include "Timer.h"

namespace KmerSearch {

// Turns a database's sequences into sorted k-mer records, joins them with the index and writes
// prefilter entries. One array carries the data through: extraction fills and sorts it,
// searchInIndex overwrites its front with results and sorts those, and writeResult walks the
// resulting runs. Both the join and the writer rely on the sort order left by the step before, so
// the steps cannot be swapped. For nucleotides bit 63 changes meaning on the way, from the strand
// of a k-mer to whether query and target agree in strand.
ExtractedKmers extractKmerAndSort(size_t capacity, size_t hashStartRange, size_t hashEndRange,
                                  DBReader<unsigned int> &reader, Parameters &par, BaseMatrix *matrix) {
    const bool nucleotide = Dbtype::base(reader.getDbtype()) == Dbtype::Nucleotide;
    KmerPosition<short> *array = initKmerPositionMemory<short>(capacity);
    Timer timer;
    std::pair<size_t, size_t> filled;
    if (par.pickNSimKmer > 1) {
        filled = fillKmerPositionArray<2, short>(array, capacity, reader, par, matrix, false, hashStartRange,
                                                 hashEndRange, nullptr);
    } else if (nucleotide) {
        filled = fillKmerPositionArray<1, short>(array, capacity, reader, par, matrix, false, hashStartRange,
                                                 hashEndRange, nullptr);
        // The extraction hands back the k-mer length it settled on. It is stored in par itself, so
        // later readers of par.kmerSize see the adjusted length, as does the struct returned
        // below.
        par.kmerSize = static_cast<int>(filled.second);
        Debug(Debug::INFO) << "\nAdjusted k-mer length " << par.kmerSize << "\n";
    } else {
        filled = fillKmerPositionArray<0, short>(array, capacity, reader, par, matrix, false, hashStartRange,
                                                 hashEndRange, nullptr);
    }
    Debug(Debug::INFO) << "\nTime for fill: " << timer.lap() << "\n";
    // SIZE_MAX is the end of the single range of an unsplit run. The last range from cutHashRanges
    // ends at 65536 instead, so split runs keep the sequences mapped for their further ranges.
    if (hashEndRange == SIZE_MAX) {
        reader.unmapData();
    }
    timer.reset();
    Debug(Debug::INFO) << "Sort kmer ... ";
    ParallelSort::sort(array, array + filled.first,
                       nucleotide ? KmerPosition<short>::compareRepSequenceAndIdAndPosReverse
                                  : KmerPosition<short>::compareRepSequenceAndIdAndPos);
    Debug(Debug::INFO) << "Time for sort: " << timer.lap() << "\n";
    return {filled.first, array, static_cast<size_t>(par.kmerSize)};
}

// Walks two ascending lists in step and moves whichever side has the smaller code. A match
// advances the query alone, so several query records with one code all join the same index record.
template <int TYPE> size_t searchInIndex(KmerPosition<short> *array, size_t n, KmerIndex &index, int resultDirection) {
    Timer timer;
    size_t out = 0;
    if (n > 0 && index.first()) {
        size_t i = 0;
        auto norm = [](uint64_t code) { return TYPE == 1 ? withStrandBit(code) : code; };
        uint64_t indexCode = norm(index.currentCode());
        bool more = true;
        while (more && i < n) {
            const uint64_t queryCode = norm(array[i].kmer);
            if (queryCode < indexCode) {
                i++;
                continue;
            }
            if (queryCode > indexCode) {
                // Both more and indexCode are updated in the condition. When the index runs out,
                // more is false and the outer loop ends before the old code is compared again.
                while ((more = index.next()) && (indexCode = norm(index.currentCode())) < queryCode) {
                }
                continue;
            }
            const KmerIndexEntry &target = index.current();
            // Copied, because out may equal i, and then the result written below lands on this
            // very record.
            const KmerPosition<short> query = array[i];
            int qpos = query.pos;
            int tpos = target.pos;
            uint64_t key;
            int diagonal;
            unsigned int listed;
            bool sameStrand = true;
            if (TYPE == 1) {
                const bool queryForward = (query.kmer & KMER_STRAND_BIT) != 0;
                const bool targetForward = index.currentForward();
                sameStrand = queryForward == targetForward;
                const bool forward = resultDirection == 1 ? queryForward : targetForward;
                // The diagonal is expressed with the key's sequence read forward. If its k-mer
                // came from the reverse strand, both positions are mirrored: position 10 in a
                // sequence of length 100 becomes 89.
                if (!forward) {
                    qpos = query.seqLen - 1 - qpos;
                    tpos = target.seqLen - 1 - tpos;
                }
            }
            if (resultDirection == 1) {
                key = target.seqId;
                listed = query.id;
                diagonal = tpos - qpos;
            } else {
                key = query.id;
                listed = target.seqId;
                diagonal = qpos - tpos;
            }
            if (TYPE == 1 && sameStrand) {
                key |= KMER_STRAND_BIT;
            }
            // A match writes one record and consumes one, so out never passes i and unread queries
            // are not overwritten.
            KmerPosition<short> &result = array[out++];
            result.kmer = key;
            result.id = listed;
            result.seqLen = query.seqLen;
            result.pos = static_cast<short>(diagonal);
            i++;
        }
    }
    Debug(Debug::INFO) << "Time to find k-mers: " << timer.lap() << "\n";
    timer.reset();
    // The nucleotide comparator ignores bit 63, which keeps both strands of a pair in one run,
    // ordered by diagonal.
    ParallelSort::sort(array, array + out,
                       TYPE == 1 ? KmerPosition<short>::compareRepSequenceAndIdAndDiagReverse
                                 : KmerPosition<short>::compareRepSequenceAndIdAndDiag);
    Debug(Debug::INFO) << "Time to sort: " << timer.lap() << "\n";
    return out;
}

// Expects the order searchInIndex leaves: records of one key must be adjacent, or the key would be
// written more than once. With n of 0 nothing is written.
template <int TYPE> void writeResult(DBWriter &writer, const KmerPosition<short> *array, size_t n) {
    std::string buffer;
    buffer.reserve(100000000);
    auto entryKey = [](uint64_t kmer) {
        return static_cast<unsigned int>(TYPE == 1 ? (kmer & ~KMER_STRAND_BIT) : kmer);
    };
    size_t i = 0;
    while (i < n) {
        const unsigned int key = entryKey(array[i].kmer);
        buffer.clear();
        while (i < n && entryKey(array[i].kmer) == key) {
            const unsigned int listed = array[i].id;
            // a line per strand, as a search of both query strands finds each:
            // one line for the pair would give the other strand's copy no seed
            PairDiagonals pair;
            while (i < n && entryKey(array[i].kmer) == key && array[i].id == listed) {
                // A clear bit 63 means opposite strands. Each record counts as one match on its
                // diagonal.
                pair.add(TYPE == 1 && (array[i].kmer & KMER_STRAND_BIT) == 0, array[i].pos, 1);
                i++;
            }
            pair.appendLines(buffer, listed);
        }
        writer.writeData(buffer.data(), buffer.size(), key, 0);
    }
}

template size_t searchInIndex<0>(KmerPosition<short> *, size_t, KmerIndex &, int);
template size_t searchInIndex<1>(KmerPosition<short> *, size_t, KmerIndex &, int);
template void writeResult<0>(DBWriter &, const KmerPosition<short> *, size_t);
template void writeResult<1>(DBWriter &, const KmerPosition<short> *, size_t);

} // namespace KmerSearch
