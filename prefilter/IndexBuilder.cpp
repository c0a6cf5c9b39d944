// Parallel construction of a target range's k-mer index: one pass over the
// targets masks them, fills the residue store and collects one record per
// (k-mer, target) with the lowest window start, sorted into k-mer buckets;
// the table is then counted, allocated exactly and filled bucket by bucket
// (KmerBucketStore), which leaves every list in target order.
#include "IndexBuilder.h"

#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "BaseMatrix.h"
#include "Debug.h"
#include "KmerBucketStore.h"
#include "KmerGenerator.h"
#include "Masker.h"
#include "Sequence.h"
#include "Timer.h"
#include "Util.h"

signed char *getScoreLookup(BaseMatrix &matrix) {
    signed char *lookup = new signed char[matrix.alphabetSize];
    for (int c = 0; c < matrix.alphabetSize; c++) {
        const short s = matrix.scoreMatrix[c][c];
        if (s < -128 || s > 127) {
            Debug(Debug::WARNING) << "Truncating substitution matrix diagonal score!";
        }
        lookup[c] = static_cast<signed char>(s);
    }
    return lookup;
}

namespace {
bool isProfileType(int seqType) {
    return (seqType & 0xFFFF) == 2;
}

size_t targetLength(DBReader<unsigned int> *reader, size_t id, bool profile) {
    const size_t len = reader->getEntryLen(id);
    if (profile) {
        return len == 0 ? 0 : (len - 1) / 25;
    }
    return len < 2 ? 0 : len - 2;
}

// The per-thread work sequence: like the template, composition bias off.
Sequence *makeWorkSequence(const Sequence *templateSequence, BaseMatrix &matrix) {
    return new Sequence(templateSequence->maxLen, templateSequence->seqType, &matrix, templateSequence->kmerSize,
                        templateSequence->spaced, false, true, templateSequence->userSpacedPattern);
}

KmerGenerator *makeGenerator(Sequence *seq, size_t alphabetSize, int kmerThreshold, ScoreMatrix &three,
                             ScoreMatrix &two) {
    KmerGenerator *generator = new KmerGenerator(seq->kmerSize, alphabetSize, static_cast<short>(kmerThreshold));
    if (isProfileType(seq->seqType)) {
        generator->setDivideStrategy(seq->profileKmerRows);
    } else {
        generator->setDivideStrategy(&three, &two);
    }
    return generator;
}

// Calls f(kmerIndex, windowStart) for every k-mer of the mapped sequence that
// enters the index: X-free windows; in similar mode every generated k-mer; in
// exact mode the window itself when its self score reaches the threshold.
template <typename F>
void forEachIndexedKmer(Sequence &seq, Indexer &indexer, KmerGenerator *generator, const signed char *selfScores,
                        int kmerThreshold, F f) {
    const int k = static_cast<int>(seq.kmerSize);
    // Exact mode reads the windows straight from the codes: what nextKmer and
    // int2index compute, without the window copy. (A zero X code would also
    // match the window's zero padding; that rare case keeps the general loop.)
    if (generator == nullptr && seq.getXCode() != 0 && seq.spacedPatternSize != 0) {
        const unsigned char *codes = seq.codes;
        const unsigned char *pattern = seq.kmerPatternPositions;
        const size_t *powers = indexer.powers;
        const unsigned char xCode = seq.getXCode();
        const long long last = static_cast<long long>(seq.length) - static_cast<long long>(seq.spacedPatternSize);
        for (long long p = 0; p <= last; p++) {
            const unsigned char *window = codes + p;
            bool hasX = false;
            int score = 0;
            size_t index = 0;
            for (int i = 0; i < k; i++) {
                const unsigned char c = window[pattern[i]];
                hasX |= (c == xCode);
                score += selfScores[c];
                index += c * powers[i];
            }
            if (hasX || (kmerThreshold > 0 && score < kmerThreshold)) {
                continue;
            }
            f(static_cast<unsigned int>(index), static_cast<size_t>(p));
        }
        return;
    }
    seq.resetCurrPos();
    while (const unsigned char *kmer = seq.nextKmer()) {
        if (seq.kmerXMask != 0) {
            continue;
        }
        const size_t start = static_cast<size_t>(seq.kmerPosition);
        if (generator != nullptr) {
            const std::pair<size_t *, size_t> list = generator->generateKmerList(kmer);
            for (size_t i = 0; i < list.second; i++) {
                f(static_cast<unsigned int>(list.first[i]), start);
            }
        } else {
            if (kmerThreshold > 0) {
                int score = 0;
                for (int i = 0; i < k; i++) {
                    score += selfScores[kmer[i]];
                }
                if (score < kmerThreshold) {
                    continue;
                }
            }
            f(static_cast<unsigned int>(indexer.int2index(kmer, 0, k)), start);
        }
    }
}
// The distinct k-mers of one target: an open-addressing set whose slots carry
// the target they belong to, so starting the next target clears nothing.
class DistinctKmers {
  public:
    // Starts a new target that yields about `expected` k-mers.
    void start(size_t expected) {
        if (++epoch == 0) {
            std::fill(slots.begin(), slots.end(), Slot());
            epoch = 1;
        }
        size_t capacity = 64;
        while (capacity < 2 * expected) {
            capacity <<= 1;
        }
        if (slots.size() < capacity) {
            slots.assign(capacity, Slot());
            epoch = 1;
        }
        mask = capacity - 1;
        count = 0;
    }
    // True the first time `kmer` is seen in this target.
    bool insert(unsigned int kmer) {
        if (2 * (count + 1) > mask + 1) {
            grow();
        }
        for (size_t at = slotOf(kmer);; at = (at + 1) & mask) {
            Slot &slot = slots[at];
            if (slot.epoch != epoch) {
                slot.epoch = epoch;
                slot.kmer = kmer;
                count++;
                return true;
            }
            if (slot.kmer == kmer) {
                return false;
            }
        }
    }

  private:
    struct Slot {
        unsigned int kmer = 0;
        unsigned int epoch = 0;
    };
    size_t slotOf(unsigned int kmer) const { return (static_cast<uint64_t>(kmer) * 0x9E3779B97F4A7C15ULL >> 32) & mask; }
    void grow() {
        std::vector<unsigned int> kept;
        kept.reserve(count);
        for (size_t at = 0; at <= mask; at++) {
            if (slots[at].epoch == epoch) {
                kept.push_back(slots[at].kmer);
            }
        }
        start(2 * (mask + 1));
        for (unsigned int kmer : kept) {
            insert(kmer);
        }
    }
    std::vector<Slot> slots;
    unsigned int epoch = 0;
    size_t mask = 0;
    size_t count = 0;
};

} // namespace

void IndexBuilder::fillDatabase(IndexTable *indexTable, SequenceLookup **sequenceLookup, BaseMatrix &kmerMatrix,
                                ScoreMatrix &threeMerMatrix, ScoreMatrix &twoMerMatrix, Sequence *templateSequence,
                                DBReader<unsigned int> *targetReader, size_t dbFrom, size_t dbTo, int kmerThreshold,
                                bool mask, bool maskLowerCase, float maskProb, int maskNrepeats, int targetSearchMode) {
    Debug(Debug::INFO) << "Index table: counting k-mers\n";
    dbTo = std::min(dbTo, targetReader->getSize());
    const size_t dbSize = dbTo > dbFrom ? dbTo - dbFrom : 0;
    const bool profile = isProfileType(templateSequence->seqType);
    const bool similar = profile || targetSearchMode != 0;
    const bool maskActive = mask || maskLowerCase || maskNrepeats > 0;
    const size_t alphabetSize =
        static_cast<size_t>(indexTable != nullptr ? indexTable->getAlphabetSize() : kmerMatrix.alphabetSize);

    std::vector<size_t> startOffsets(dbSize);
    size_t totalResidues = 0;
    size_t targetCount = 0;
    for (size_t i = 0; i < dbSize; i++) {
        const size_t len = targetLength(targetReader, dbFrom + i, profile);
        startOffsets[i] = totalResidues;
        totalResidues += len;
        targetCount += (len >= 1);
    }
    *sequenceLookup = new SequenceLookup(dbSize, totalResidues);
    SequenceLookup *lookup = *sequenceLookup;
    signed char *selfScores = getScoreLookup(kmerMatrix);
    const unsigned int span = templateSequence->spacedPatternSize;
    // Segments of consecutive targets are the unit of work: enough of them
    // to balance the threads, few enough to keep the per-segment arrays large.
    const size_t segmentTargets =
        KmerBucketStore::segmentSize(dbSize, static_cast<size_t>(omp_get_max_threads()),
                                     indexTable != nullptr ? indexTable->getTableSize() : 0);
    const size_t segments = (dbSize + segmentTargets - 1) / segmentTargets;
    KmerBucketStore *store =
        indexTable != nullptr ? new KmerBucketStore(indexTable->getTableSize(), segments, segmentTargets) : nullptr;

    // One pass over the targets: mask, store the residues, and collect each
    // target's distinct k-mers with their lowest window start.
    size_t maskedResidues = 0;
    size_t totalKmers = 0;
    Debug::Progress progress(dbSize);
#pragma omp parallel
    {
        const int thread = omp_get_thread_num();
        Masker *masker = (maskActive && !similar) ? new Masker(kmerMatrix) : nullptr;
        Indexer indexer(alphabetSize, static_cast<int>(templateSequence->kmerSize));
        Sequence *seq = makeWorkSequence(templateSequence, kmerMatrix);
        KmerGenerator *generator = (similar && indexTable != nullptr)
                                       ? makeGenerator(seq, alphabetSize, kmerThreshold, threeMerMatrix, twoMerMatrix)
                                       : nullptr;
        std::vector<uint64_t> windows;
        windows.reserve(templateSequence->maxLen + 1);
        std::vector<uint64_t> records;
        std::vector<size_t> histogram;
        DistinctKmers distinct;
        size_t localMasked = 0;
        size_t localKmers = 0;
#pragma omp for schedule(dynamic, 1)
        for (size_t s = 0; s < segments; s++) {
            records.clear();
            const size_t from = s * segmentTargets;
            const size_t to = std::min(dbSize, from + segmentTargets);
            for (size_t i = from; i < to; i++) {
                progress.updateProgress();
                const size_t id = dbFrom + i;
                // Checked: an entry that lost its line end or NUL would lend
                // its last residue or the next entry's to the index.
                size_t length = 0;
                const char *data = targetReader->getCheckedSequence(id, thread, length);
                const unsigned int key = targetReader->getDbKey(id);
                seq->mapSequence(i, key, data, static_cast<unsigned int>(length));
                if (masker != nullptr) {
                    localMasked +=
                        static_cast<size_t>(masker->maskSequence(*seq, mask, maskProb, maskLowerCase, maskNrepeats));
                }
                lookup->addSequence(profile ? seq->consensusCodes : seq->codes, seq->length, i, startOffsets[i]);
                if (store == nullptr || seq->length < static_cast<int>(span)) {
                    continue;
                }
                // Every distinct k-mer once, with its lowest window start.
                // Windows come in rising start order, so the first one seen
                // has it. (The order of a target's records does not matter:
                // a k-mer occurs once per target.)
                if (static_cast<size_t>(seq->length) <= 65536) {
                    distinct.start(static_cast<size_t>(seq->length));
                    forEachIndexedKmer(*seq, indexer, generator, selfScores, kmerThreshold,
                                       [&](unsigned int kmer, size_t start) {
                                           if (distinct.insert(kmer)) {
                                               records.push_back(KmerBucketStore::pack(
                                                   kmer, i - from, static_cast<unsigned short>(start)));
                                           }
                                       });
                    continue;
                }
                // Longer targets: (k-mer, window start) keys, sorted; the first
                // of every k-mer carries its lowest start (mod 65536).
                windows.clear();
                forEachIndexedKmer(
                    *seq, indexer, generator, selfScores, kmerThreshold, [&](unsigned int kmer, size_t start) {
                        windows.push_back((static_cast<uint64_t>(kmer) << 16) | static_cast<unsigned short>(start));
                    });
                std::sort(windows.begin(), windows.end());
                for (size_t j = 0; j < windows.size(); j++) {
                    if (j == 0 || (windows[j] >> 16) != (windows[j - 1] >> 16)) {
                        records.push_back(KmerBucketStore::pack(static_cast<unsigned int>(windows[j] >> 16), i - from,
                                                                static_cast<unsigned short>(windows[j])));
                    }
                }
            }
            if (store != nullptr) {
                localKmers += records.size();
                store->storeSegment(s, records, histogram);
            }
        }
#pragma omp atomic
        maskedResidues += localMasked;
#pragma omp atomic
        totalKmers += localKmers;
        delete generator;
        delete seq;
        delete masker;
    }
    Debug(Debug::INFO) << "Index table: Masked residues: " << maskedResidues << "\n";
    targetReader->remapData();
    // The threads' work buffers are gone; hand their heap back before the
    // table is allocated, so that it does not add to the peak.
    malloc_trim(0);
    delete[] selfScores;
    if (indexTable == nullptr) {
        return;
    }
    if (totalKmers == 0) {
        Debug(Debug::WARNING) << "No k-mer could be extracted for the database " << targetReader->getDataFileName()
                              << ".\n"
                              << "Maybe the sequences length is less than 14 residues.\n";
        if (maskActive && maskedResidues > 0) {
            Debug(Debug::WARNING) << " or contains only low complexity regions.";
            Debug(Debug::WARNING) << "Use --mask 0 to deactivate the low complexity filter.\n";
        }
    }
    std::vector<size_t>().swap(startOffsets);
    Debug(Debug::INFO) << "Index table: fill\n";
    store->layOut(indexTable, targetCount);
    delete store;
    malloc_trim(0);
}
