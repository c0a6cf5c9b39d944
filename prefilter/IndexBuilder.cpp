// Two-pass parallel construction of a target range's k-mer index: count the
// distinct k-mers of every target (filling the residue store on the way),
// allocate the table exactly, then place one entry per (k-mer, target) with
// the lowest window start, and sort every list by target.
#include "IndexBuilder.h"

#include <omp.h>

#include <algorithm>
#include <vector>

#include "BaseMatrix.h"
#include "Debug.h"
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
        std::vector<unsigned int> kmers;
        kmers.reserve(templateSequence->maxLen + 1);
        size_t localMasked = 0;
        size_t localKmers = 0;
#pragma omp for schedule(dynamic, 100)
        for (size_t i = 0; i < dbSize; i++) {
            progress.updateProgress();
            const size_t id = dbFrom + i;
            const char *data = targetReader->getData(id, thread);
            const unsigned int key = targetReader->getDbKey(id);
            seq->mapSequence(i, key, data, static_cast<unsigned int>(targetLength(targetReader, id, profile)));
            if (!similar && masker != nullptr) {
                localMasked +=
                    static_cast<size_t>(masker->maskSequence(*seq, mask, maskProb, maskLowerCase, maskNrepeats));
            }
            lookup->addSequence(profile ? seq->consensusCodes : seq->codes, seq->length, i, startOffsets[i]);
            if (indexTable == nullptr || seq->length < static_cast<int>(span)) {
                continue;
            }
            kmers.clear();
            forEachIndexedKmer(*seq, indexer, generator, selfScores, kmerThreshold,
                               [&](unsigned int kmer, size_t) { kmers.push_back(kmer); });
            std::sort(kmers.begin(), kmers.end());
            for (size_t j = 0; j < kmers.size(); j++) {
                if (j == 0 || kmers[j] != kmers[j - 1]) {
                    indexTable->incrementKmerCount(kmers[j]);
                    localKmers++;
                }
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

    if (indexTable == nullptr) {
        targetReader->remapData();
        delete[] selfScores;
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
    targetReader->remapData();
    indexTable->initMemory(targetCount);
    std::vector<size_t>().swap(startOffsets);

    Debug::Progress fillProgress(dbSize);
    Debug(Debug::INFO) << "Index table: fill\n";
#pragma omp parallel
    {
        const int thread = omp_get_thread_num();
        Indexer indexer(alphabetSize, static_cast<int>(templateSequence->kmerSize));
        Sequence *seq = makeWorkSequence(templateSequence, kmerMatrix);
        KmerGenerator *generator =
            similar ? makeGenerator(seq, alphabetSize, kmerThreshold, threeMerMatrix, twoMerMatrix) : nullptr;
        std::vector<IndexEntryLocalTmp> buffer;
        buffer.reserve(templateSequence->maxLen + 1);
#pragma omp for schedule(dynamic, 100)
        for (size_t i = 0; i < dbSize; i++) {
            fillProgress.updateProgress();
            const size_t id = dbFrom + i;
            const unsigned int key = targetReader->getDbKey(id);
            if (similar) {
                const char *data = targetReader->getData(id, thread);
                seq->mapSequence(i, key, data, static_cast<unsigned int>(targetLength(targetReader, id, profile)));
            } else {
                seq->mapSequence(i, key, lookup->getSequence(i));
            }
            if (seq->length < static_cast<int>(span)) {
                continue;
            }
            buffer.clear();
            forEachIndexedKmer(
                *seq, indexer, generator, selfScores, kmerThreshold, [&](unsigned int kmer, size_t start) {
                    if (indexTable->hasRoom(kmer)) {
                        buffer.emplace_back(kmer, static_cast<unsigned int>(i), static_cast<unsigned short>(start));
                    }
                });
            std::sort(buffer.begin(), buffer.end(), IndexEntryLocalTmp::comapreByIdAndPos);
            for (size_t j = 0; j < buffer.size(); j++) {
                if (j == 0 || buffer[j].kmer != buffer[j - 1].kmer) {
                    indexTable->addEntry(buffer[j].kmer, IndexEntryLocal(buffer[j].targetId, buffer[j].position));
                }
            }
        }
        delete generator;
        delete seq;
    }
    delete[] selfScores;
    indexTable->restoreListStarts();
    indexTable->sortDBSeqLists();
}
