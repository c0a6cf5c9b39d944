// DBConcat: two parallel passes copy the entries of A and then of B into one
// writer under their new keys, recording old -> new key pairs; the companion
// files are then rewritten through those key maps, with B's file numbers
// shifted past A's so that lookup and source lines keep referring to the
// right input file.
#include "DBConcat.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <omp.h>

#include "DBReader.h"
#include "DBReplace.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "OutputLock.h"
#include "Parameters.h"
#include "Util.h"

namespace {

// Assigns every entry of A and B a new key, copies the chosen entries, and then carries the
// mapping, lookup and source files over through the same key maps. The constructor does all the
// work in a fixed order: pass A must finish before B's first key is known, the maps must be sorted
// before they are searched, and lookup must precede source because source checks its highest file
// number. Output is built under staging names while a lock is held and takes the final names in
// one last step. Without write, only the key maps are produced.
bool bothExist(const std::string &a, const std::string &b, const char *suffix) {
    return FileUtil::fileExists((a + suffix).c_str()) && FileUtil::fileExists((b + suffix).c_str());
}

// A failed exchange reloads seen with the current value, so the loop ends once the shared maximum
// is at least value. If threads fold 9 and 7 into 5, the result is 9 in either order.
void foldMax(std::atomic<unsigned int> &shared, unsigned int value) {
    unsigned int seen = shared.load();
    while (value > seen && !shared.compare_exchange_weak(seen, value)) {
    }
}

size_t keptLength(size_t length, size_t trimBytes) {
    // The lengths are unsigned: an entry of 1 byte with 2 to trim must give 0, not wrap to a huge
    // length.
    return length < trimBytes ? 0 : length - trimBytes;
}

// Kept length of the entry of the other database that receives newKey in C,
// or 0 when none does: an entry without counterpart is always taken. With
// preserved keys that entry has newKey as its own key; otherwise the other
// side's new keys are its local ids (A) or lie above all of A's keys (B).
size_t counterpartKeptLength(DBReader<unsigned int> &other, bool otherPreservesKeys, bool otherIsA, unsigned int newKey,
                             size_t trimBytes) {
    // UINT_MAX marks "no such entry", as it does for getId. If A has 10 entries numbered by id,
    // new key 4 is its entry 4, while new key 12 has no counterpart.
    size_t id = UINT_MAX;
    if (otherPreservesKeys) {
        id = other.getId(newKey);
    } else if (otherIsA && newKey < other.getSize()) {
        id = newKey;
    }
    if (id == UINT_MAX) {
        return 0;
    }
    return keptLength(other.getEntryLen(id), trimBytes);
}

// Binary search, valid only after the constructor has sorted the map by old key. The result is
// UINT_MAX for a key the database lacks; the merge functions test for it and leave such lines out.
unsigned int lookupKeyMap(const std::pair<unsigned int, unsigned int> *map, size_t n, unsigned int key) {
    const std::pair<unsigned int, unsigned int> *end = map + n;
    const std::pair<unsigned int, unsigned int> *it =
        std::lower_bound(map, end, std::make_pair(key, 0u), DBConcat::compareFirstEntry);
    if (it == end || it->first != key) {
        return UINT_MAX;
    }
    return it->second;
}

void writeLine(FILE *file, const std::string &line, const std::string &name) {
    if (fwrite(line.data(), 1, line.size(), file) != line.size()) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot write to data file " << name << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

// fclose writes out what is still buffered, so a write error may surface only here and has to stop
// the run before the staged file is put in place.
void closeOrDie(FILE *file, const char *what, const std::string &name) {
    if (fclose(file) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << what << name << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

void warnSkipped(size_t skipped, const std::string &name) {
    if (skipped > 0) {
        Debug(Debug::WARNING) << skipped << " lines of " << name
                              << " name keys that are not in their database and were left out\n";
    }
}

} // namespace

DBConcat::DBConcat(const std::string &dataFileA, const std::string &indexFileA, const std::string &dataFileB,
                   const std::string &indexFileB, const std::string &dataFileOut, const std::string &indexFileOut,
                   unsigned int threads, bool write, bool preserveKeysA, bool preserveKeysB, bool takeLargerEntry,
                   size_t trimBytes)
    : entryCountA(0), entryCountB(0), keyMapA(nullptr), keyMapB(nullptr), sameInput(dataFileA == dataFileB) {
    // A thread count of 0 becomes 1, since the value sizes the parallel regions, the readers and
    // the writer.
    if (threads < 1) {
        threads = 1;
    }
    // A companion is merged only if both inputs have it; one found on a single side is not carried
    // over.
    bool withMapping = write && bothExist(dataFileA, dataFileB, "_mapping");
    bool withLookup = write && bothExist(dataFileA, dataFileB, ".lookup");
    bool withSource = write && bothExist(dataFileA, dataFileB, ".source");
    // New keys depend on old keys and entry counts alone, so the data need not be loaded when
    // nothing is written.
    int mode = write ? DBReader<unsigned int>::LoadData : DBReader<unsigned int>::LoadIndexOnly;
    // The lookups are merged after C is written: reading them here first makes
    // a corrupt one stop the run before any output exists.
    if (withLookup) {
        mode |= DBReader<unsigned int>::LoadLookupByKey;
    }

    DBReader<unsigned int> readerA(dataFileA.c_str(), indexFileA.c_str(), static_cast<int>(threads), mode);
    readerA.open(DBReader<unsigned int>::OrderNatural);
    DBReader<unsigned int> readerB(dataFileB.c_str(), indexFileB.c_str(), static_cast<int>(threads), mode);
    readerB.open(DBReader<unsigned int>::OrderNatural);

    entryCountA = readerA.getSize();
    entryCountB = readerB.getSize();
    // One slot per entry, filled by entry number. Threads handle different entries, so they write
    // to the maps without a lock.
    keyMapA = new KeyPair[entryCountA]();
    keyMapB = new KeyPair[entryCountB]();

    // The output and its companions are built under the staging name and
    // replace an older database of the name together, once all are complete.
    const std::string staged = DBReplace::stagedName(dataFileOut);
    const std::string stagedIndex = DBReplace::stagedIndexName(dataFileOut, indexFileOut);
    static const char *const companions[] = {"", ".dbtype", "_mapping", ".lookup", ".source"};
    // Held through a pointer so that the lock, taken only when writing, lasts until the
    // constructor ends and thus covers the merges and the final replace.
    std::unique_ptr<OutputLockGuard> outputLock;
    if (write) {
        DBWriter::refuseIrregularOutput(dataFileOut.c_str());
        outputLock.reset(new OutputLockGuard(dataFileOut));
        // The staged names are registered before the writer creates any of them, and are withdrawn
        // only after the replace at the end.
        OutputLock::noteUnfinished(stagedIndex);
        for (const char *suffix : companions) {
            OutputLock::noteUnfinished(staged + suffix);
        }
    }
    DBWriter *writer = nullptr;
    if (write) {
        // C holds plain, unpadded entries whatever A stored, so its type word
        // carries neither the compression bit nor the padded flag.
        int dbtype = readerA.getDbtype();
        dbtype = static_cast<int>(static_cast<unsigned int>(dbtype) &
                                  ~(static_cast<unsigned int>(DbtypeFlag::Padded) << 16));
        writer = new DBWriter(staged.c_str(), stagedIndex.c_str(), threads, DBWriter::ModePlain, dbtype);
        writer->setOutputName(dataFileOut);
        writer->open();
    }

    Debug::Progress progress(entryCountA);
    std::atomic<unsigned int> maxKeyA(0);
#pragma omp parallel num_threads(threads)
    {
        unsigned int thread = static_cast<unsigned int>(omp_get_thread_num());
        unsigned int localMax = 0;
#pragma omp for schedule(dynamic, 10)
        for (size_t id = 0; id < entryCountA; ++id) {
            progress.updateProgress();
            unsigned int oldKey = readerA.getDbKey(id);
            // Without preserved keys, A is renumbered by position: keys 7, 20 and 35 become 0, 1
            // and 2.
            unsigned int newKey = preserveKeysA ? oldKey : static_cast<unsigned int>(id);
            if (write) {
                const char *data = readerA.getData(id, static_cast<int>(thread));
                size_t kept = keptLength(readerA.getEntryLen(id), trimBytes);
                // The comparison is >= here but > in the pass over B, so that a tie goes to A.
                // With 80 bytes on both sides A's entry is written and B's is not; with the same
                // test in both passes, the key would be written twice or not at all.
                bool take =
                    !takeLargerEntry || kept >= counterpartKeptLength(readerB, preserveKeysB, false, newKey, trimBytes);
                if (take) {
                    writer->writeData(data, kept, newKey, thread, trimBytes != 0, true);
                }
            }
            // Recorded even when the entry itself was not taken, so companion lines that name its
            // old key still find the new one.
            keyMapA[id] = KeyPair(oldKey, newKey);
            localMax = std::max(localMax, newKey);
        }
        // Each thread folds its own maximum once at the end, which keeps the shared counter out of
        // the loop.
        foldMax(maxKeyA, localMax);
    }

    // The progress object is reused, so its position and total are set anew for B.
    progress.currentPos = 0;
    progress.prevPrintedId = 0;
    progress.totalEntries = entryCountB;
    // Reads the final maximum, as the parallel region above ends only when all threads have folded
    // theirs. If A kept the keys 3 and 9, B is numbered from 10.
    unsigned int base = maxKeyA.load() + 1;
    // Computed in 64 bits so the sum cannot wrap, and the count is tested first because of the
    // subtraction. The last key must stay below UINT_MAX, which means "not found" elsewhere. From
    // base 4294967290, five entries end at 4294967294 and pass; six would reach 4294967295 and are
    // refused.
    if (!preserveKeysB && entryCountB > 0 &&
        static_cast<uint64_t>(base) + entryCountB - 1 >= static_cast<uint64_t>(UINT_MAX)) {
        Debug(Debug::ERROR) << "The keys of " << dataFileB << " would pass 4294967294 after the largest key "
                            << maxKeyA.load() << " of " << dataFileA << "\n";
        EXIT(EXIT_FAILURE);
    }
#pragma omp parallel num_threads(threads)
    {
        unsigned int thread = static_cast<unsigned int>(omp_get_thread_num());
#pragma omp for schedule(dynamic, 10)
        for (size_t id = 0; id < entryCountB; ++id) {
            progress.updateProgress();
            unsigned int oldKey = readerB.getDbKey(id);
            unsigned int newKey = preserveKeysB ? oldKey : base + static_cast<unsigned int>(id);
            if (write) {
                const char *data = readerB.getData(id, static_cast<int>(thread));
                size_t kept = keptLength(readerB.getEntryLen(id), trimBytes);
                bool take =
                    !takeLargerEntry || kept > counterpartKeptLength(readerA, preserveKeysA, true, newKey, trimBytes);
                if (take) {
                    writer->writeData(data, kept, newKey, thread, trimBytes != 0, true);
                }
            }
            keyMapB[id] = KeyPair(oldKey, newKey);
        }
    }

    // The entries were recorded in id order, but lookupKeyMap searches by old key. Sorting also
    // happens without write, so the maps can be queried in both modes.
    std::stable_sort(keyMapA, keyMapA + entryCountA, compareFirstEntry);
    std::stable_sort(keyMapB, keyMapB + entryCountB, compareFirstEntry);

    if (write) {
        // The writer has to be closed before the staged database is renamed, or its files could
        // still be incomplete.
        writer->close(true, true);
        delete writer;
    }
    readerA.close();
    readerB.close();

    if (withMapping) {
        mergeMapping(dataFileA, dataFileB, staged);
    }
    // Stays 0 when no lookup is merged. mergeSource receives withLookup too, so that it does not
    // take this 0 for a real file number.
    unsigned int maxLookupFileNumberA = 0;
    if (withLookup) {
        maxLookupFileNumberA = mergeLookup(dataFileA, indexFileA, dataFileB, indexFileB, staged);
    }
    if (withSource) {
        mergeSource(dataFileA, dataFileB, staged, withLookup, maxLookupFileNumberA);
    }
    if (write) {
        // A companion that A and B do not both have does not survive from an
        // older database of the name either.
        DBReplace::replace(staged, dataFileOut, std::vector<std::string>(std::begin(companions), std::end(companions)),
                           true, {{stagedIndex, indexFileOut}});
        // Reached only after the replace has returned; until then an aborted run still has these
        // names on record as unfinished.
        OutputLock::forgetUnfinished(stagedIndex);
        for (const char *suffix : companions) {
            OutputLock::forgetUnfinished(staged + suffix);
        }
    }
}

DBConcat::~DBConcat() {
    delete[] keyMapA;
    delete[] keyMapB;
}

// Both maps are used even when A and B are the same database: B's entries got
// new keys, and its companion lines must carry the same ones.
unsigned int DBConcat::dbAKeyMap(unsigned int key) const {
    return lookupKeyMap(keyMapA, entryCountA, key);
}

unsigned int DBConcat::dbBKeyMap(unsigned int key) const {
    return lookupKeyMap(keyMapB, entryCountB, key);
}

void DBConcat::mergeMapping(const std::string &dataFileA, const std::string &dataFileB,
                            const std::string &dataFileOut) {
    std::vector<std::pair<unsigned int, unsigned int>> mappingA;
    std::vector<std::pair<unsigned int, unsigned int>> mappingB;
    // Both mappings are read before the output is opened.
    Util::readMapping(dataFileA + "_mapping", mappingA);
    Util::readMapping(dataFileB + "_mapping", mappingB);
    std::string name = dataFileOut + "_mapping";
    FILE *out = FileUtil::openAndDelete(name.c_str(), "w");
    size_t skipped = 0;
    std::string line;
    for (int side = 0; side < 2; ++side) {
        const std::vector<std::pair<unsigned int, unsigned int>> &pairs = side == 0 ? mappingA : mappingB;
        for (const std::pair<unsigned int, unsigned int> &pair : pairs) {
            unsigned int newKey = side == 0 ? dbAKeyMap(pair.first) : dbBKeyMap(pair.first);
            // A line whose key is not in its database is counted and dropped rather than written
            // with UINT_MAX as its key. The run continues and ends with one warning.
            if (newKey == UINT_MAX) {
                ++skipped;
                continue;
            }
            line = SSTR(newKey) + "\t" + SSTR(pair.second) + "\n";
            writeLine(out, line, name);
        }
    }
    closeOrDie(out, "Cannot close data file ", name);
    warnSkipped(skipped, name);
}

unsigned int DBConcat::mergeLookup(const std::string &dataFileA, const std::string &indexFileA,
                                   const std::string &dataFileB, const std::string &indexFileB,
                                   const std::string &dataFileOut) {
    std::string name = dataFileOut + ".lookup";
    FILE *out = FileUtil::openAndDelete(name.c_str(), "w");
    unsigned int maxFileNumberA = 0;
    size_t skipped = 0;
    std::string line;
    // A has to come first: B's file numbers are shifted by the highest number found in A, which is
    // known only after A's last line.
    for (int side = 0; side < 2; ++side) {
        const std::string &data = side == 0 ? dataFileA : dataFileB;
        const std::string &index = side == 0 ? indexFileA : indexFileB;
        DBReader<unsigned int> reader(data.c_str(), index.c_str(), 1, DBReader<unsigned int>::LoadLookupByKey);
        reader.open(DBReader<unsigned int>::OrderNatural);
        DBReader<unsigned int>::LookupEntry *lookup = reader.getLookup();
        size_t n = reader.getLookupSize();
        for (size_t i = 0; i < n; ++i) {
            // Works on a copy, so the reader's own table keeps its old keys and file numbers.
            DBReader<unsigned int>::LookupEntry entry = lookup[i];
            if (side == 0) {
                // Taken before the key test below, so a line that is dropped still counts. The
                // result is then the highest number in A's whole lookup, which mergeSource
                // compares with A's source file.
                maxFileNumberA = std::max(maxFileNumberA, entry.fileNumber);
                entry.id = dbAKeyMap(entry.id);
            } else {
                entry.id = dbBKeyMap(entry.id);
                // If A's highest file number is 2, B's files 0 and 1 become 3 and 4 and cannot
                // collide with A's.
                entry.fileNumber += maxFileNumberA + 1;
            }
            if (entry.id == UINT_MAX) {
                ++skipped;
                continue;
            }
            line.clear();
            DBReader<unsigned int>::lookupEntryToBuffer(line, entry);
            writeLine(out, line, name);
        }
        reader.close();
    }
    closeOrDie(out, "Cannot close file ", name);
    warnSkipped(skipped, name);
    return maxFileNumberA;
}

void DBConcat::mergeSource(const std::string &dataFileA, const std::string &dataFileB, const std::string &dataFileOut,
                           bool lookupMerged, unsigned int maxLookupFileNumberA) {
    std::string name = dataFileOut + ".source";
    // The map is ordered by file number, so A's lines are written in ascending order and B's
    // shifted ones follow them.
    std::map<unsigned int, std::string> sourceA = Util::readLookup(dataFileA + ".source", false);
    FILE *out = FileUtil::openAndDelete(name.c_str(), "w");
    unsigned int maxSourceA = 0;
    for (const std::pair<const unsigned int, std::string> &entry : sourceA) {
        writeLine(out, SSTR(entry.first) + "\t" + entry.second + "\n", name);
        maxSourceA = std::max(maxSourceA, entry.first);
    }
    // Lookup and source shift B by their own maximum of A, so the two must agree. With 2 in the
    // lookup and 3 in the source, B's file 0 would be 3 in one and 4 in the other, and its entries
    // would point to a file of A.
    if (lookupMerged && maxSourceA != maxLookupFileNumberA) {
        closeOrDie(out, "Cannot close file ", name);
        Debug(Debug::ERROR) << "The maxSetId in " << dataFileA << ".lookup is " << maxLookupFileNumberA << " and in "
                            << dataFileA << ".source is " << maxSourceA << "\n";
        EXIT(EXIT_FAILURE);
    }
    std::map<unsigned int, std::string> sourceB = Util::readLookup(dataFileB + ".source", false);
    for (const std::pair<const unsigned int, std::string> &entry : sourceB) {
        // The same shift as in mergeLookup, which holds because the two maxima were found equal
        // whenever a lookup was merged.
        writeLine(out, SSTR(entry.first + maxSourceA + 1) + "\t" + entry.second + "\n", name);
    }
    closeOrDie(out, "Cannot close file ", name);
}

void setDbConcatDefault(Parameters *par) {
    par->threads = 1;
}
