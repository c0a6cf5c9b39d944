// Split execution of the prefilter: per split, the target index is built or
// mapped, every thread runs one QueryMatcher over the queries handed out one
// at a time, and hit lines go to one writer slot per thread. Several splits
// are written to temporary databases and merged at the end.
#include <omp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BaseMatrix.h"
#include "DBReplace.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "IndexBuilder.h"
#include "OutputLock.h"
#include "Parameters.h"
#include "Prefiltering.h"
#include "PrefilteringIndexReader.h"
#include "QueryMatcherTaxonomyHook.h"
#include "Sequence.h"
#include "Timer.h"
#include "Util.h"

namespace {
// Keeps the low 16 bits of a type, so that types differing just in higher bits compare equal:
// 0x20002 gives 2.
int baseType(int type) {
    return type & 0xFFFF;
}

// Capacity of a work sequence for the longest entry of a reader; the reader
// already applies the profile rule (entry length / 25) and the minimum of 2.
size_t maxPositions(DBReader<unsigned int> *reader) {
    return std::max<size_t>(reader->getMaxSeqLen(), 1);
}

// Length in positions rather than bytes. A profile entry takes 25 bytes per position and one
// closing byte, so 251 bytes give (251 - 1) / 25 = 10. The test for 0 keeps len - 1 from wrapping
// around to a huge unsigned value.
size_t sequenceLength(DBReader<unsigned int> *reader, size_t id, bool profile) {
    if (profile) {
        const size_t len = reader->getEntryLen(id);
        return len == 0 ? 0 : (len - 1) / 25;
    }
    return reader->getSeqLen(id);
}

// Rewrites a just-written result database in key order into one data file.
void rewriteInKeyOrder(const std::string &db, int threads, int compressed) {
    // The guard lives until the function returns, so the lock also spans the replacement at the
    // end.
    OutputLockGuard outputLock(db);
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), threads, DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    reader.readMmapedDataInMemory();
    // The new copy is written beside the database under its own name, so the source stays whole
    // while it is being read.
    const std::string tmp = db + "_tmp";
    DBWriter writer(tmp.c_str(), (tmp + ".index").c_str(), static_cast<unsigned int>(threads),
                    static_cast<size_t>(compressed), Dbtype::Prefilter);
    writer.open();
    writer.sortDatafileByIdOrder(reader);
    writer.close(true, true);
    reader.close();
    // Marked like every replacement: a kill on the way leaves a database
    // that every reader refuses and a rerun writes anew.
    DBReplace::replace(tmp, db, {"", ".dbtype"}, true, {{tmp + ".index", db + ".index"}});
}
} // namespace

// The full range goes through runSplits, so a plan of one split takes the direct path there,
// without temporary databases or a merge.
void Prefiltering::runAllSplits(const std::string &resultDB, const std::string &resultDBIndex) {
    runSplits(resultDB, resultDBIndex, 0, static_cast<size_t>(splits), false);
}

// Runs splitProcessCount consecutive splits beginning at fromSplit, which lets a caller work on a
// part of the plan. True means that at least one split had something to search. An empty range
// writes an empty database and still returns false.
bool Prefiltering::runSplits(const std::string &resultDB, const std::string &resultDBIndex, size_t fromSplit,
                             size_t splitProcessCount, bool merge) {
    // With 4 splits, a start of 3 and a count of 2 reach 5 and are refused; start 3 with count 1
    // is the last range that fits.
    if (fromSplit + splitProcessCount > static_cast<size_t>(splits)) {
        Debug(Debug::ERROR) << "Start split " << fromSplit << " plus split count " << splitProcessCount
                            << " cannot be larger than splits " << splits << "\n";
        EXIT(EXIT_FAILURE);
    }
    const size_t freeSpace = FileUtil::getFreeSpace(FileUtil::dirName(resultDB).c_str());
    const size_t needed = estimateHDDMemoryConsumption(queryReader->getSize(), maxHitsPerQuery);
    // The estimate assumes a full hit list for each query, so a shortage is reported as a warning
    // and the run continues.
    if (freeSpace < needed) {
        Debug(Debug::WARNING) << "Hard disk might not have enough free space ("
                              << ByteParser::format(freeSpace, 'a', 'l') << " left)."
                              << "The prefilter result might need up to " << ByteParser::format(needed, 'a', 'l')
                              << ".\n";
    }
    if (splitProcessCount == 1) {
        return runSplit(resultDB, resultDBIndex, fromSplit, merge);
    }
    if (splitProcessCount == 0) {
        DBWriter writer(resultDB.c_str(), resultDBIndex.c_str(), 1, static_cast<size_t>(compressed), Dbtype::Prefilter);
        writer.open();
        writer.close(false, true);
        return false;
    }
    // mergeTargetSplits parses the mapped parts as plain text, which compressed entries are not.
    // The member itself is changed, so the writers in runSplit and the rewrite after the merge
    // follow the same setting.
    if (compressed == 1 && splitMode == 0) {
        Debug(Debug::WARNING) << "The output of the prefilter cannot be compressed during target split mode. "
                                 "Prefilter result will not be compressed.\n";
        compressed = 0;
    }
    std::vector<std::pair<std::string, std::string>> parts;
    for (size_t i = fromSplit; i < fromSplit + splitProcessCount; i++) {
        const std::pair<std::string, std::string> names = Util::createTmpFileNames(resultDB, resultDBIndex, i);
        // A split with no targets or no queries returns false before it creates files, so its
        // names must not reach the merge.
        if (runSplit(names.first, names.second, i, merge)) {
            parts.push_back(names);
        }
    }
    if (parts.empty()) {
        return false;
    }
    mergePrefilterSplits(resultDB, resultDBIndex, parts);
    // The joined entries come from several parts or were written by several threads, so they are
    // brought into key order once more.
    if (parts.size() >= 2) {
        rewriteInKeyOrder(resultDB, threads, compressed);
    }
    return true;
}

// One pass of the prefilter: choose the slice, get the index ready, match the queries in parallel
// and write one entry per query. Target split mode narrows the targets, keeps all queries and
// loads or builds a table for the slice; otherwise the queries are narrowed and the table already
// in place is used. An empty slice returns false before any output is opened.
bool Prefiltering::runSplit(const std::string &resultDB, const std::string &resultDBIndex, size_t split, bool merge) {
    Debug(Debug::INFO) << "Process prefiltering step " << (split + 1) << " of " << splits << "\n\n";
    size_t dbFrom = 0;
    size_t dbSize = targetReader->getSize();
    size_t queryFrom = 0;
    size_t querySize = queryReader->getSize();
    if (splitMode == 0) {
        targetReader->decomposeDomainByAminoAcid(split, static_cast<size_t>(splits), &dbFrom, &dbSize);
        if (dbSize == 0) {
            return false;
        }
        // The table of the previous split goes first, so that two of them need not be held at once
        // and the pointer can be overwritten.
        releaseIndexTable();
        if (tablesFromIndex) {
            indexTable =
                PrefilteringIndexReader::getIndexTable(static_cast<unsigned int>(split), indexReader, dbLoadMode);
            // The sequence lookup serves diagonal scoring and is left out without it;
            // getIndexTable makes the same choice for a table built on the spot.
            if (diagScore) {
                sequenceLookup = PrefilteringIndexReader::getSequenceLookup(static_cast<unsigned int>(split),
                                                                            indexReader, dbLoadMode);
            }
        } else {
            getIndexTable(static_cast<int>(split), dbFrom, dbSize);
        }
    } else {
        queryReader->decomposeDomainByAminoAcid(split, static_cast<size_t>(splits), &queryFrom, &querySize);
        if (querySize == 0) {
            return false;
        }
    }
    Debug(Debug::INFO) << "k-mer similarity threshold: " << kmerThreshold << "\n";
    // Done before the parallel region, because the matchers of all threads share this one table.
    if (indexTable != nullptr && !indexTable->hasOccupancy()) {
        indexTable->buildOccupancy();
    }

    // More threads than queries would leave writer slots unused: 3 queries with 16 threads run on
    // 3. The lower bound of 1 keeps the writer and the parallel region valid when there are no
    // queries.
    const int usedThreads =
        static_cast<int>(std::max<size_t>(1, std::min<size_t>(querySize, static_cast<size_t>(threads))));
    DBWriter writer(resultDB.c_str(), resultDBIndex.c_str(), static_cast<unsigned int>(usedThreads),
                    static_cast<size_t>(compressed), Dbtype::Prefilter);
    writer.open();
    // One char per query, not vector<bool>: packed bits would make threads that handle
    // neighbouring queries write to the same byte.
    std::vector<char> hasHits(querySize, 0);
    std::vector<std::vector<int>> resultLengths(static_cast<size_t>(usedThreads));

    Debug(Debug::INFO) << "Starting prefiltering scores calculation (step " << (split + 1) << " of " << splits << ")\n";
    Debug(Debug::INFO) << "Query db start " << (queryFrom + 1) << " to " << (queryFrom + querySize) << "\n";
    Debug(Debug::INFO) << "Target db start " << (dbFrom + 1) << " to " << (dbFrom + dbSize) << "\n";

    const bool queryProfile = baseType(querySeqType) == Dbtype::Profile;
    const bool targetProfile = baseType(targetSeqType) == Dbtype::Profile;
    const bool targetNucleotide = baseType(targetSeqType) == Dbtype::Nucleotide;
    const size_t queryCapacity = maxPositions(queryReader);
    // The query sequence needs room for queries alone, while the matcher is sized for the longest
    // sequence of either database.
    const size_t longest = std::max(queryCapacity, maxPositions(targetReader));
    const bool collectStats = Debug::debugLevel > 2;
    // The matcher counts target ids from the start of the slice, so the hook is told where the
    // slice begins.
    if (taxonomyHook != nullptr) {
        taxonomyHook->dbFrom = static_cast<unsigned int>(dbFrom);
    }

    statistics_t totals;
    Debug::Progress progress(querySize);
#pragma omp parallel num_threads(usedThreads)
    {
        const int thread = omp_get_thread_num();
        // Query and matcher hold working state, so each thread has its own; the index table, the
        // lookup and the matrices are shared. The query is declared first and thus destroyed last,
        // after the matcher that was given its profile rows.
        Sequence query(queryCapacity, querySeqType, kmerSubMat, static_cast<unsigned int>(kmerSize), spacedKmer,
                       compBiasCorr, true, spacedKmerPattern);
        QueryMatcher matcher(indexTable, sequenceLookup, kmerSubMat, ungappedSubMat, static_cast<short>(kmerThreshold),
                             kmerSize, dbSize, static_cast<unsigned int>(longest), maxHitsPerQuery, compBiasCorr,
                             compBiasCorrScale, diagScore, static_cast<unsigned int>(minUngappedScore), exactKmerOnly);
        // A profile query supplies its own scores. For other queries the 2-mer and 3-mer matrices
        // are set, provided both have been built.
        if (queryProfile) {
            matcher.setProfileMatrix(query.profileKmerRows);
        } else if (twoMerMatrix.score != nullptr && threeMerMatrix.score != nullptr) {
            matcher.setSubstitutionMatrix(&threeMerMatrix, &twoMerMatrix);
        }
        if (taxonomyHook != nullptr) {
            matcher.setQueryMatcherHook(taxonomyHook);
        }
        // One thread hands the offsets back while the others start matching.
#pragma omp single nowait
        {
            if (indexTable != nullptr) {
                indexTable->releaseOffsets();
            }
        }
        std::string entry;
        entry.reserve(1000000);
        if (collectStats) {
            resultLengths[static_cast<size_t>(thread)].reserve(querySize / static_cast<size_t>(usedThreads) + 1);
        }
        char line[64];
        // Counters are gathered per thread and added up once in the critical block, so the query
        // loop needs no locking for them.
        statistics_t local;
#pragma omp for schedule(dynamic, 1)
        // Queries can differ widely in cost, and handing them out singly keeps the threads busy.
        // In return, keys are spread over the writer slots in an order that changes from run to
        // run.
        for (size_t i = 0; i < querySize; i++) {
            progress.updateProgress();
            const size_t id = queryFrom + i;
            const char *data = queryReader->getData(id, thread);
            const unsigned int key = queryReader->getDbKey(id);
            query.mapSequence(id, key, data, static_cast<unsigned int>(sequenceLength(queryReader, id, queryProfile)));
            unsigned int identity = QueryMatcher::NO_IDENTITY;
            // The query's own entry among the targets is passed as a slice-local id. With dbFrom
            // 1000 and dbSize 500, reader id 1200 becomes 200, while 1600 lies in another slice
            // and leaves NO_IDENTITY. The same holds for a key that the target database lacks.
            if (sameQTDB || addSelfMatches) {
                const size_t targetId = targetReader->getId(key);
                if (targetId != UINT_MAX && targetId >= dbFrom && targetId < dbFrom + dbSize) {
                    identity = static_cast<unsigned int>(targetId - dbFrom);
                }
            }
            const std::pair<hit_t *, size_t> hits = matcher.matchQuery(&query, identity, targetNucleotide);
            entry.clear();
            for (size_t h = 0; h < hits.second; h++) {
                // A copy is edited, so the matcher's own array stays as it was. The id changes
                // twice: with dbFrom 1000, local id 200 becomes reader id 1200, and the database
                // key of that entry is what gets written.
                hit_t hit = hits.first[h];
                const size_t targetId = dbFrom + hit.targetId;
                hit.targetId = targetReader->getDbKey(targetId);
                // This test needs just the two lengths, so pairs that cannot reach covThr are
                // dropped before a line is made for them. Hits pass untested in the other coverage
                // modes.
                if (covThr > 0.0f && (covMode == 0 || covMode == 2 || covMode == 5)) {
                    const float qLen = static_cast<float>(query.length);
                    const float tLen = static_cast<float>(sequenceLength(targetReader, targetId, targetProfile));
                    if (!Util::canBeCovered(covThr, covMode, qLen, tLen)) {
                        continue;
                    }
                }
                const size_t len = QueryMatcher::prefilterHitToBuffer(line, hit);
                entry.append(line, len);
            }
            // Written even when entry is empty. mergeTargetSplits finds a query by counting
            // entries, so a missing one would shift all later queries of this part.
            writer.writeData(entry.c_str(), entry.size(), key, static_cast<unsigned int>(thread));
            // hits.second is the matcher's count, taken before the coverage test, here as in the
            // statistics below.
            hasHits[i] = hits.second > 0 ? 1 : 0;
            const statistics_t *s = matcher.getStatistics();
            // Summed at any debug level, because the warning after the loop depends on it; the
            // other counters serve the printed statistics.
            local.droppedRecords += s->droppedRecords;
            if (collectStats) {
                local.kmersPerPosition += s->kmersPerPosition;
                local.indexMatches += s->indexMatches;
                local.repeatedDiagonalHits += s->repeatedDiagonalHits;
                local.overflow += s->overflow;
                local.queryLength += s->queryLength;
                local.passedTargets += hits.second;
                resultLengths[static_cast<size_t>(thread)].push_back(static_cast<int>(hits.second));
            }
        }
#pragma omp critical
        {
            totals.kmersPerPosition += local.kmersPerPosition;
            totals.indexMatches += local.indexMatches;
            totals.repeatedDiagonalHits += local.repeatedDiagonalHits;
            totals.overflow += local.overflow;
            totals.queryLength += local.queryLength;
            totals.passedTargets += local.passedTargets;
            totals.droppedRecords += local.droppedRecords;
        }
    }
    // The member keeps adding up over the splits of a run, while totals covers this split alone.
    droppedRecords += totals.droppedRecords;
    if (totals.droppedRecords > 0) {
        Debug(Debug::WARNING) << totals.droppedRecords
                              << " k-mer hits could not be reduced because the candidate buffer was full\n";
    }
    if (collectStats) {
        const size_t n = querySize;
        // These sums become averages per query; overflow is printed as a plain sum.
        totals.kmersPerPosition /= static_cast<double>(n);
        totals.indexMatches /= n;
        totals.repeatedDiagonalHits /= n;
        totals.passedTargets /= n;
        size_t empty = 0;
        for (char c : hasHits) {
            empty += (c == 0);
        }
        printStatistics(totals, resultLengths, empty, maxHitsPerQuery);
    }
    writer.close(merge, true);
    // Dynamic scheduling left the entries in no fixed order, but mergeTargetSplits matches parts
    // by entry position, so the part is rewritten by key. The index table is released first, since
    // the rewrite reads the whole result into memory.
    if (splitMode == 0 && splits > 1) {
        releaseIndexTable();
        rewriteInKeyOrder(resultDB, usedThreads, compressed);
    }
    return true;
}

// Builds the table for targets dbFrom up to, but not including, dbFrom + dbSize. The result goes
// into the member indexTable, whose old value is overwritten, so the caller has to release it
// beforehand.
void Prefiltering::getIndexTable(int split, size_t dbFrom, size_t dbSize) {
    (void)split;
    Timer timer;
    Sequence tseq(maxSeqLen, targetSeqType, kmerSubMat, static_cast<unsigned int>(kmerSize), spacedKmer, compBiasCorr,
                  true, spacedKmerPattern);
    const int qType = baseType(querySeqType);
    const int tType = baseType(targetSeqType);
    // The threshold stays 0 for queries that are not amino acid sequences. For those that are,
    // exactKmerOnly also gives 0, except with a profile target or a nonzero targetSearchMode,
    // which keep kmerThreshold.
    int threshold = 0;
    if (qType == Dbtype::Aminoacid) {
        if (tType == Dbtype::Profile || targetSearchMode != 0) {
            threshold = kmerThreshold;
        } else {
            threshold = exactKmerOnly ? 0 : kmerThreshold;
        }
    }
    // Profile targets use the full alphabet and other targets one letter fewer, so 21 letters
    // become 20 in the table.
    const int indexAlphabet = tType == Dbtype::Profile ? alphabetSize : alphabetSize - 1;
    indexTable = new IndexTable(indexAlphabet, kmerSize, false);
    Debug(Debug::INFO) << "Index table k-mer threshold: " << threshold << " at k-mer size " << kmerSize << " \n";
    IndexBuilder::fillDatabase(indexTable, &sequenceLookup, *kmerSubMat, threeMerMatrix, twoMerMatrix, &tseq,
                               targetReader, dbFrom, dbFrom + dbSize, threshold, maskMode != 0, maskLowerCaseMode != 0,
                               maskProb, maskNrepeats, targetSearchMode);
    // fillDatabase is given the address of the pointer. Without diagonal scoring the lookup is
    // freed at once, and the null tells the matchers in runSplit that there is none.
    if (!diagScore) {
        delete sequenceLookup;
        sequenceLookup = nullptr;
    }
    indexTable->printStatistics(kmerSubMat->codeToLetter);
    if (!targetIsIndex) {
        // A reader served from an index points into the index's mapping.
        targetReader->remapData();
    }
    Debug(Debug::INFO) << "Time for index table init: " << timer.lap() << "\n";
}

// The averages arrive already divided by runSplit. The median is worked out here, by joining the
// per-thread lengths into one list and sorting it.
void Prefiltering::printStatistics(const statistics_t &stats, std::vector<std::vector<int>> &resultLengths,
                                   size_t emptyResults, size_t maxResults) {
    std::vector<int> all;
    for (std::vector<int> &lengths : resultLengths) {
        all.insert(all.end(), lengths.begin(), lengths.end());
    }
    std::sort(all.begin(), all.end());
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%f", stats.kmersPerPosition);
    Debug(Debug::INFO) << "\n" << buffer << " k-mers per position\n";
    Debug(Debug::INFO) << stats.indexMatches << " DB matches per sequence\n";
    Debug(Debug::INFO) << stats.overflow << " overflows\n";
    Debug(Debug::INFO) << stats.passedTargets << " sequences passed prefiltering per query sequence";
    if (stats.passedTargets > maxResults) {
        Debug(Debug::WARNING) << " (ATTENTION: max. " << maxResults
                              << " best scoring sequences were written to the output prefiltering database)\n";
    } else {
        Debug(Debug::INFO) << "\n";
    }
    // The upper median: of 4 lengths it takes index 2, the third smallest. An empty list reports 0
    // instead of reading past its end.
    const int median = all.empty() ? 0 : all[all.size() / 2];
    Debug(Debug::INFO) << median << " median result list length\n";
    Debug(Debug::INFO) << emptyResults << " sequences with 0 size result lists\n";
}
