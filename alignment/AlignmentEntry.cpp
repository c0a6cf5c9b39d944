// What one thread of the alignment module does with one prefilter entry:
// align the candidates in prefilter order until enough were accepted or too
// many rejected in a row, add alternative alignments, realign, run the LCA
// second pass, sort and write the entry.
#include "Alignment.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "BaseMatrix.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "Itoa.h"
#include "ResultEntry.h"
#include "Sequence.h"
#include "TargetMapper.h"
#include "Util.h"

namespace {
// Columns of a prefilter or result line: runs of tabs and spaces separate.
size_t countColumns(const char *line, const char **cols, size_t maxCols) {
    size_t n = 0;
    const char *p = line;
    while (n < maxCols) {
        while (*p == '\t' || *p == ' ')
            ++p;
        if (*p == '\n' || *p == '\0') break;
        cols[n++] = p;
        while (*p != '\t' && *p != ' ' && *p != '\n' && *p != '\0')
            ++p;
    }
    return n;
}

const char *nextLine(const char *p) {
    while (*p != '\n' && *p != '\0')
        ++p;
    return *p == '\n' ? p + 1 : p;
}

// The codes of the nucleotide targets, kept as first mapped: the entries run
// by query and a target piece is a candidate of most queries of a genome
// pair, so mapping its letters again for every pair showed in profiles. A
// copy gives the same codes, length and text as the mapping; the cache holds
// at most kBudget bytes and the later targets are mapped as before. A
// sequence that still holds the copy of the same key (`held`: the key last
// copied into it, kNone once anything else maps or masks it) is not copied
// again: for a genome-long target the copy was most of the pair's cost left.
class TargetCodes {
  public:
    TargetCodes(DBReader<unsigned int> *reader, bool enabled) : reader(reader) {
        const size_t size = reader->getSize();
        const size_t keys = size == 0 ? 0 : (size_t)reader->getLastKey() + 1;
        // a slot per key: only for the few long targets this pays for (genome
        // pieces), never a table as large as a read set's keys
        if (enabled && size > 0 && keys <= 4 * size + 4096 && keys <= kMaxSlots) {
            slotCount = keys;
            slots.reset(new Slot[keys]);
        }
    }

    static constexpr unsigned int kNone = UINT_MAX;

    void map(const TargetMapper &targets, Sequence &seq, unsigned int key, int thread, unsigned int &held) {
        Slot *slot = key < slotCount ? &slots[key] : nullptr;
        // the codes buffer of a sequence holds getMaxLen() + 1 bytes
        if (slot != nullptr && slot->state.load(std::memory_order_acquire) == kReady &&
            (size_t)slot->length <= seq.getMaxLen()) {
            seq.id = slot->id;
            seq.dbKey = key;
            seq.sourceText = reader->getData(slot->id, thread);
            if (held != key || seq.length != slot->length) {
                memcpy(seq.codes, slot->codes.get(), (size_t)slot->length);
            }
            seq.length = slot->length;
            seq.kmerPosition = -1;
            held = key;
            return;
        }
        held = kNone;
        targets.map(seq, key, thread);
        int empty = kEmpty;
        if (slot == nullptr || seq.length <= 0 || slot->state.load(std::memory_order_relaxed) != kEmpty ||
            used.fetch_add((size_t)seq.length, std::memory_order_relaxed) + (size_t)seq.length > kBudget ||
            !slot->state.compare_exchange_strong(empty, kFilling, std::memory_order_acquire)) {
            return;
        }
        slot->codes.reset(new unsigned char[(size_t)seq.length]);
        memcpy(slot->codes.get(), seq.codes, (size_t)seq.length);
        slot->length = seq.length;
        slot->id = seq.id;
        slot->state.store(kReady, std::memory_order_release);
    }

  private:
    static constexpr int kEmpty = 0, kFilling = 1, kReady = 2;
    static constexpr size_t kBudget = (size_t)64 << 20;
    static constexpr size_t kMaxSlots = (size_t)1 << 18;
    struct Slot {
        std::atomic<int> state{kEmpty};
        std::unique_ptr<unsigned char[]> codes;
        int length = 0;
        size_t id = 0;
    };
    DBReader<unsigned int> *reader;
    size_t slotCount = 0;
    std::unique_ptr<Slot[]> slots;
    std::atomic<size_t> used{0};
};

} // namespace

void Alignment::alignEntries(DBWriter &dbw, EvalueComputation &evaluer, size_t first, size_t count,
                             size_t &alignmentsNum, size_t &totalPassedNum) {
    Debug::Progress progress(count);
    const int querySeqTypeBase = Dbtype::base(querySeqType);
    const size_t matcherLen = querySeqTypeBase == Dbtype::Nucleotide
                                  ? maxSeqLen
                                  : std::max<size_t>(queryReader->getMaxSeqLen(), targetReader->getMaxSeqLen());
    const TargetMapper targets(targetReader);
    TargetCodes targetCodes(targetReader, Dbtype::base(targetSeqType) == Dbtype::Nucleotide);
#pragma omp parallel num_threads(threads)
    {
        int thread_idx = 0;
#ifdef _OPENMP
        thread_idx = omp_get_thread_num();
#endif
        Sequence qSeq(maxSeqLen, querySeqType, matrix, 0, false, compBiasCorrection);
        Sequence dbSeq(maxSeqLen, targetSeqType, matrix, 0, false, compBiasCorrection);
        Matcher matcher(querySeqType, targetSeqType, (int)matcherLen, matrix, &evaluer, compBiasCorrection,
                        compBiasCorrectionScale, gapOpen, gapExtend, corrScoreWeight, zdrop);
        Matcher *realigner = &matcher;
        if (realign && realignMatrix != nullptr) {
            realigner = new Matcher(querySeqType, targetSeqType, (int)matcherLen, realignMatrix, &evaluer,
                                    compBiasCorrection, compBiasCorrectionScale, gapOpen, gapExtend, 0.0f, zdrop);
        }
        std::vector<Matcher::result_t> swResults;
        swResults.reserve(300);
        std::vector<Matcher::result_t> swRealignResults;
        swRealignResults.reserve(300);
        std::string alnResultsOutString;
        alnResultsOutString.reserve(1024 * 1024);
        std::string buffer;
        std::string wrapped;
        wrapped.reserve(2 * maxSeqLen);
        size_t localAlignments = 0;
        size_t localPassed = 0;
        // A nucleotide pair gets every alignment that passes, not only the
        // one on the prefilter's diagonal.
        const bool otherAlignments = querySeqTypeBase == Dbtype::Nucleotide &&
                                     Dbtype::base(targetSeqType) == Dbtype::Nucleotide && !wrappedScoring;
        std::vector<Matcher::result_t> pairResults;
        // the target key whose cached codes dbSeq holds untouched
        unsigned int heldCodes = TargetCodes::kNone;
        const auto passes = [&](Matcher::result_t &r) {
            return checkCriteria(r, false, evalueThreshold, seqIdThreshold, minAlnLength, coverageMode,
                                 (float)coverageThreshold);
        };

#pragma omp for schedule(dynamic, 5)
        for (size_t id = first; id < first + count; ++id) {
            progress.updateProgress();
            // Checked as it is read: every number column whole and in range
            // (a diagonal of 16 bits), or the corrupt-result error.
            const char *data = ResultEntry::read(*prefilterReader, id, thread_idx);
            const unsigned int queryDbKey = prefilterReader->getDbKey(id);
            if (*data != '\0') {
                const size_t queryId = queryReader->getId(queryDbKey);
                size_t checkedLength = 0;
                const char *querySeqData = queryReader->getCheckedSequence(queryId, thread_idx, checkedLength);
                if (querySeqData == nullptr) {
                    Debug(Debug::ERROR)
                        << "Query sequence " << queryDbKey
                        << " is required in the prefiltering, but is not contained in the query sequence database.\n"
                           "Please check your database.\n";
                    EXIT(EXIT_FAILURE);
                }
                const unsigned int queryLen = (unsigned int)checkedLength;
                if (wrappedScoring) {
                    wrapped.assign(querySeqData, queryLen);
                    wrapped.append(querySeqData, queryLen);
                    qSeq.mapSequence(queryId, queryDbKey, wrapped.c_str(), 2 * queryLen);
                } else {
                    qSeq.mapSequence(queryId, queryDbKey, querySeqData, queryLen);
                }
                matcher.initQuery(&qSeq);

                unsigned int passed = 0;
                unsigned int rejected = 0;
                // An empty sequence has no alignment: it never reaches the kernel.
                const char *line = queryLen == 0 ? "" : data;
                while (*line != '\0' && passed < (unsigned int)maxAccept && rejected < (unsigned int)maxReject) {
                    const unsigned int dbKey =
                        Matcher::parseTargetKey(line, queryDbKey, prefilterReader->getDataFileName());
                    const char *cols[10];
                    const size_t columns = countColumns(line, cols, 10);
                    int diagonal = 0;
                    bool isReverse = false;
                    if (columns == 3 && *line != '\n') {
                        diagonal = (int)(short)strtol(cols[2], nullptr, 10);
                        isReverse = bidirectionalPrefilter && strtol(cols[1], nullptr, 10) < 0;
                    }
                    targetCodes.map(targets, dbSeq, dbKey, thread_idx, heldCodes);
                    if (dbSeq.length == 0) {
                        line = nextLine(line);
                        continue;
                    }
                    if (!Util::canBeCovered((float)lengthCoverageThreshold, coverageMode, (float)queryLen,
                                            (float)dbSeq.length)) {
                        ++rejected;
                        line = nextLine(line);
                        continue;
                    }
                    const bool isIdentity = dbKey == queryDbKey && (addSelfMatches || sameQueryTargetDb);
                    // a key's codes are the same for every pair here (nothing
                    // masks them before the loop ends)
                    matcher.nameTarget((uint64_t)dbKey + 1);
                    Matcher::result_t res = matcher.getSWResult(
                        &dbSeq, diagonal, isReverse, coverageMode, (float)coverageThreshold, evalueThreshold,
                        (unsigned int)engineMode, (unsigned int)seqIdMode, isIdentity, wrappedScoring);
                    ++localAlignments;
                    bool accept;
                    if (isIdentity) {
                        res.qcov = 1.0f;
                        res.dbcov = 1.0f;
                        res.seqId = 1.0f;
                        accept = true;
                    } else {
                        accept = checkCriteria(res, false, evalueThreshold, seqIdThreshold, minAlnLength, coverageMode,
                                               (float)coverageThreshold);
                    }
                    if (accept && otherAlignments) {
                        // every other alignment of a nucleotide pair that passes, best first (a
                        // sequence against itself too: its repeats lie off the self line)
                        matcher.otherNucleotideResults(&dbSeq, isReverse, (unsigned int)seqIdMode, res, passes,
                                                       pairResults);
                        for (Matcher::result_t &r : pairResults) {
                            swResults.push_back(std::move(r));
                        }
                        ++passed;
                        ++localPassed;
                        rejected = 0;
                    } else if (accept) {
                        swResults.push_back(std::move(res));
                        ++passed;
                        ++localPassed;
                        rejected = 0;
                    } else {
                        ++rejected;
                    }
                    line = nextLine(line);
                }
                // the alternative alignments mask the codes they map
                matcher.nameTarget(0);
            }
            if (altAlignments > 0 || realign) {
                // they map dbSeq anew (and mask it)
                heldCodes = TargetCodes::kNone;
            }

            if (altAlignments > 0 && !realign && !wrappedScoring) {
                computeAlternativeAlignment(targets, queryDbKey, dbSeq, swResults, matcher, (float)coverageThreshold,
                                            (float)evalueThreshold, engineMode, thread_idx);
            }
            if (swResults.size() > 1) {
                std::sort(swResults.begin(), swResults.end(), Matcher::compareHits);
            }

            if (realign && !swResults.empty()) {
                realigner->initQuery(&qSeq);
                for (size_t i = 0; i < swResults.size() && (int)swRealignResults.size() < realignMaxSeqs; ++i) {
                    targets.map(dbSeq, swResults[i].dbKey, thread_idx);
                    const bool isIdentity = swResults[i].dbKey == queryDbKey && (addSelfMatches || sameQueryTargetDb);
                    Matcher::result_t res = realigner->getSWResult(
                        &dbSeq, INT_MAX, false, coverageMode, realignCoverageThreshold, FLT_MAX,
                        (unsigned int)realignEngineMode, (unsigned int)seqIdMode, isIdentity, false);
                    if (isIdentity || Util::hasCoverage(realignCoverageThreshold, coverageMode, res.qcov, res.dbcov)) {
                        res.score = swResults[i].score;
                        res.eval = swResults[i].eval;
                        swRealignResults.push_back(std::move(res));
                    }
                }
                if (altAlignments > 0) {
                    computeAlternativeAlignment(targets, queryDbKey, dbSeq, swRealignResults, *realigner,
                                                realignCoverageThreshold, FLT_MAX, realignEngineMode, thread_idx);
                }
                if (swRealignResults.size() > 1) {
                    std::sort(swRealignResults.begin(), swRealignResults.end(), Matcher::compareHits);
                }
                swResults.swap(swRealignResults);
                swRealignResults.clear();

                if (lcaAlign && !swResults.empty()) {
                    // second pass: every candidate against the best hit's aligned region
                    const Matcher::result_t best = swResults[0];
                    const size_t bestId = targetReader->getId(best.dbKey);
                    const char *bestData = targetReader->getData(bestId, thread_idx);
                    qSeq.mapSequence(bestId, best.dbKey, bestData + best.dbStartPos,
                                     (unsigned int)(best.dbEndPos - best.dbStartPos + 1));
                    realigner->initQuery(&qSeq);
                    swResults.clear();
                    const auto alignToRegion = [&]() {
                        return realigner->getSWResult(&dbSeq, INT_MAX, false, coverageMode, realignCoverageThreshold,
                                                      best.eval, (unsigned int)lcaEngineMode, (unsigned int)seqIdMode,
                                                      false, false);
                    };
                    // The region is cut from the best hit's own target, so that
                    // hit always stays: scored as a shorter query, its composition
                    // correction may cost it a bit and its e-value may then miss
                    // best's, or the walk may stop on rejections before its line.
                    bool bestKept = false;
                    unsigned int rejected = 0;
                    for (const char *line = data; *line != '\0' && rejected < (unsigned int)maxReject;
                         line = nextLine(line)) {
                        const unsigned int dbKey =
                            Matcher::parseTargetKey(line, queryDbKey, prefilterReader->getDataFileName());
                        targets.map(dbSeq, dbKey, thread_idx);
                        if (dbSeq.length == 0) {
                            continue;
                        }
                        Matcher::result_t res = alignToRegion();
                        const bool isBest = dbKey == best.dbKey;
                        if (isBest ||
                            (best.eval >= res.eval && (double)res.seqId >= seqIdThreshold &&
                             res.alnLength >= minAlnLength &&
                             Util::hasCoverage(realignCoverageThreshold, coverageMode, res.qcov, res.dbcov))) {
                            swResults.push_back(std::move(res));
                            rejected = 0;
                            bestKept = bestKept || isBest;
                        } else {
                            ++rejected;
                        }
                    }
                    if (!bestKept) {
                        targets.map(dbSeq, best.dbKey, thread_idx);
                        swResults.push_back(alignToRegion());
                    }
                    if (swResults.size() > 1) {
                        std::sort(swResults.begin(), swResults.end(), Matcher::compareHits);
                    }
                }
            }

            for (const Matcher::result_t &r : swResults) {
                if (alignmentOutputMode == 1) {
                    char key[16];
                    char *end = Itoa::u32toa_sse2(r.dbKey, key);
                    *(end - 1) = '\n';
                    alnResultsOutString.append(key, (size_t)(end - key));
                } else {
                    buffer.resize(256 + r.backtrace.size() * 2);
                    const size_t len = Matcher::resultToBuffer(&buffer[0], r, addBacktrace, true, false);
                    alnResultsOutString.append(buffer.data(), len);
                }
            }
            dbw.writeData(alnResultsOutString.c_str(), alnResultsOutString.size(), queryDbKey,
                          (unsigned int)thread_idx);
            alnResultsOutString.clear();
            swResults.clear();
        }

#pragma omp atomic
        alignmentsNum += localAlignments;
#pragma omp atomic
        totalPassedNum += localPassed;
        if (realigner != &matcher) {
            delete realigner;
        }
    }
}

void Alignment::computeAlternativeAlignment(const TargetMapper &targets, unsigned int queryDbKey, Sequence &dbSeq,
                                            std::vector<Matcher::result_t> &swResults, Matcher &matcher, float covThr,
                                            float evalThr, int swMode, int thread_idx) {
    const unsigned char xIndex = matrix->letterToCode[(unsigned char)'X'];
    const size_t firstItResSize = swResults.size();
    for (size_t i = 0; i < firstItResSize; ++i) {
        const bool isIdentity = swResults[i].dbKey == queryDbKey && (addSelfMatches || sameQueryTargetDb);
        if (isIdentity) {
            continue;
        }
        targets.map(dbSeq, swResults[i].dbKey, thread_idx);
        for (int pos = swResults[i].dbStartPos; pos < swResults[i].dbEndPos; ++pos) {
            dbSeq.codes[pos] = xIndex;
        }
        for (int altAli = 0; altAli < altAlignments; ++altAli) {
            Matcher::result_t res = matcher.getSWResult(&dbSeq, INT_MAX, false, coverageMode, covThr, evalThr,
                                                        (unsigned int)swMode, (unsigned int)seqIdMode, false, false);
            if (evalThr >= res.eval && (double)res.seqId >= seqIdThreshold && res.alnLength >= minAlnLength &&
                Util::hasCoverage(covThr, coverageMode, res.qcov, res.dbcov)) {
                for (int pos = res.dbStartPos; pos < res.dbEndPos; ++pos) {
                    dbSeq.codes[pos] = xIndex;
                }
                swResults.push_back(std::move(res));
            } else {
                break;
            }
        }
    }
}
