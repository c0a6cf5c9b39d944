// Renumbered databases: new keys 0..n-1 in the order of a reader sort mode
// (only the index is rewritten, with an optional lookup tying each new key to
// its parent key), and the copy of a database into a writer so that the merged
// data file holds the entries in local-id order.
#include "DBWriter.h"

#include <cerrno>
#include <cstring>
#include <cstdio>

#include <omp.h>

#include "Debug.h"
#include "FileUtil.h"
#include "OutputLock.h"

// Rewrites an index, or copies entries, so that a database comes out in a wanted order.
// Renumbering opens the index in the given sort mode, writes a temporary index where position i
// becomes key i with its offset and length unchanged, and renames it over the old one; the data
// file is not touched. With a parent given, the same loop writes one lookup record per entry. The
// copy reads from an open reader instead and passes its entries through writeStart, writeAdd and
// writeEnd, one writer slot per OpenMP thread.
void DBWriter::createRenumberedDB(const std::string &dataFile, const std::string &indexFile,
                                  const std::string &origData, const std::string &origIndex, int sortMode) {
    DBReader<unsigned int> *parent = nullptr;
    FILE *lookupFile = nullptr;
    std::string lookupName = dataFile + ".lookup";
    if (!origData.empty() && !origIndex.empty()) {
        parent =
            new DBReader<unsigned int>(origData.c_str(), origIndex.c_str(), 1, DBReader<unsigned int>::LoadLookupByKey);
        parent->open(DBReader<unsigned int>::OrderNatural);
        lookupFile = FileUtil::openAndDelete(lookupName.c_str(), "w");
    }

    DBReader<unsigned int> reader(dataFile.c_str(), indexFile.c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
    reader.open(sortMode);
    std::string tmpIndex = indexFile + "_tmp";
    FILE *out = FileUtil::openAndDelete(tmpIndex.c_str(), "w");
    // A failed run (a full disk) leaves no half index beside the output.
    OutputLock::noteUnfinished(tmpIndex);
    // The longest index line is a 10-digit key, two 20-digit numbers, three separators and the
    // NUL, 54 bytes in all.
    char buffer[64];
    std::string lookupLine;
    size_t n = reader.getSize();
    for (size_t i = 0; i < n; ++i) {
        const DBReader<unsigned int>::Index *entry = reader.getIndex(i);
        size_t len = DBWriter::indexToBuffer(buffer, static_cast<unsigned int>(i), entry->offset, entry->length);
        if (fwrite(buffer, 1, len, out) != len) {
            const int error = errno;
            Debug(Debug::ERROR) << "Can not write to data file " << tmpIndex << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
        if (lookupFile != nullptr) {
            size_t position = parent->getLookupIdByKey(entry->id);
            if (position == SIZE_MAX) {
                Debug(Debug::ERROR) << "Key " << entry->id << " of " << indexFile << " has no line in " << origData
                                    << ".lookup\n";
                EXIT(EXIT_FAILURE);
            }
            // If the sort mode puts old key 17 first, the index gets key 0 with the offset and
            // length of 17, and the lookup gets id 0, name "17" and the file number the parent
            // holds for 17.
            DBReader<unsigned int>::LookupEntry record(static_cast<unsigned int>(i), std::to_string(entry->id),
                                                       parent->getLookupFileNumber(position));
            DBReader<unsigned int>::lookupEntryToBuffer(lookupLine, record);
            if (fwrite(lookupLine.data(), 1, lookupLine.size(), lookupFile) != lookupLine.size()) {
                const int error = errno;
                Debug(Debug::ERROR) << "Could not write to lookup file " << lookupName << ": " << strerror(error)
                                    << "\n";
                EXIT(EXIT_FAILURE);
            }
            lookupLine.clear();
        }
    }
    if (fclose(out) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close index file " << tmpIndex << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    reader.close();
    // The rename waits until the new index is closed without error, so a failed write ends the run
    // with the old index still in place.
    if (std::rename(tmpIndex.c_str(), indexFile.c_str()) != 0) {
        int err = errno;
        Debug(Debug::ERROR) << "Could not move " << tmpIndex << " to " << indexFile << ". Error " << err << "\n";
        EXIT(EXIT_FAILURE);
    }
    OutputLock::forgetUnfinished(tmpIndex);
    if (lookupFile != nullptr) {
        if (fclose(lookupFile) != 0) {
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot close file " << lookupName << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
        parent->close();
        delete parent;
    }
}

// The reader must be open already, and this writer needs at least as many slots as the OpenMP team
// has threads, or checkThread ends the run.
void DBWriter::sortDatafileByIdOrder(DBReader<unsigned int> &reader) {
#pragma omp parallel
    {
        unsigned int thread = static_cast<unsigned int>(omp_get_thread_num());
        size_t teamSize = static_cast<size_t>(omp_get_num_threads());
        size_t n = reader.getSize();
        size_t q = n / teamSize;
        size_t r = n % teamSize;
        // Each thread takes one contiguous range, and the ranges rise with the thread number, so
        // joining the slots in that order gives local-id order. With 10 entries and 4 threads, q
        // is 2 and r is 2: the ranges are 0-2, 3-5, 6-7 and 8-9.
        size_t begin = thread < r ? thread * (q + 1) : r * (q + 1) + (thread - r) * q;
        size_t count = thread < r ? q + 1 : q;
        for (size_t i = begin; i < begin + count; ++i) {
            const char *data = reader.getData(i, static_cast<int>(thread));
            size_t length = reader.getEntryLen(i);
            unsigned int key = reader.getDbKey(i);
            writeStart(thread);
            // The stored length counts the terminating byte, which writeEnd adds again, so it is
            // left out here. A length of 0 is kept at 0, since subtracting 1 would wrap around to
            // a huge size.
            writeAdd(data, length == 0 ? 0 : length - 1, thread);
            writeEnd(key, thread, true, true);
        }
    }
}
