// DBWriter: close and merge. The thread files of a writer (or finished part
// databases) become one database: the data is concatenated or kept as split
// data files, the indexes are joined with offsets shifted to database-wide
// positions and sorted by key, and the type file is written last so that its
// presence marks a complete database.
#include "DBWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ips4o.hpp>
#include <omp.h>
#include <zstd.h>

#include "DBReplace.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Itoa.h"
#include "MemoryTracker.h"
#include "OutputLock.h"
#include "RunOwnership.h"
#include "Timer.h"
#include "Util.h"

// Every slot has files of its own, so the buffered tails (up to a whole
// buffer per slot) go to the kernel side by side rather than one by one. In a
// function of its own: a function with a parallel region may start the OpenMP
// runtime on entry, and a one-slot writer must not need it (LLVM's runtime
// registers the process in a file, which a file size limit or a full
// /dev/shm refuses).
__attribute__((noinline)) void DBWriter::flushSlotsSideBySide() {
    // The team is never larger than the number of slots or the OpenMP limit: 8 slots with a limit
    // of 4 give 4 threads. The lower bound of 1 keeps num_threads valid even with no slots.
    const int flushTeam =
        static_cast<int>(std::max(1u, std::min(threads, static_cast<unsigned int>(omp_get_max_threads()))));
#pragma omp parallel for schedule(dynamic, 1) num_threads(flushTeam) if (flushTeam > 1)
    // Each slot index goes to exactly one thread, so no two threads touch the buffers or files of
    // the same slot. Slots are handed out one at a time because the tails can differ much in size.
    for (unsigned int t = 0; t < threads; ++t) {
        flushSlot(t);
    }
}

// Compares the file behind each open stream with the file now found under its name. It needs the
// streams still open, so close() calls it before the fclose loop.
void DBWriter::checkSlotFiles() {
    for (unsigned int t = 0; t < threads; ++t) {
        const std::pair<FILE *, const char *> files[] = {{dataFiles[t], dataFileNames[t]},
                                                         {indexFiles[t], indexFileNames[t]}};
        for (const std::pair<FILE *, const char *> &file : files) {
            struct stat opened;
            struct stat named;
            // Device and inode together identify a file. A failed stat means that the name is
            // gone; a differing pair means that another file has taken it, although writes to the
            // old descriptor still succeed.
            if (fstat(fileno(file.first), &opened) != 0 || stat(file.second, &named) != 0 ||
                opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
                Debug(Debug::ERROR) << "File " << file.second << " of output " << dataFileName
                                    << " was moved or removed by another process while this run wrote it; the "
                                       "output is incomplete. Run it again\n";
                EXIT(EXIT_FAILURE);
            }
        }
    }
}

// Returns the suffixes that close() adds to its replacement list, or an empty list when
// linkCompanions was not called.
std::vector<std::string> DBWriter::stageCompanionLinks() {
    if (linkedInput.empty()) {
        return {};
    }
    const std::vector<std::string> suffixes = dbFileSuffixes(linkedFiles);
    // All final names are checked before the next loop deletes anything, so a refused directory
    // ends the run with the staging names untouched.
    for (const std::string &suffix : suffixes) {
        refuseDirectoryOutput((dataFileName + suffix).c_str());
    }
    // What a killed run left under these names is not this run's.
    for (const std::string &suffix : suffixes) {
        const std::string name = stagedData + suffix;
        if (FileUtil::symlinkExists(name)) {
            FileUtil::remove(name.c_str());
        }
        removeStaleSplitFiles(name, 0);
    }
    // The links point to linkedInput's files but carry the staged name, so they can be moved into
    // place together with the data.
    DBReader<unsigned int>::softlinkDb(linkedInput, stagedData, linkedFiles);
    return suffixes;
}

// The order of steps matters: flush the buffers, stop the helper thread, check the names, close
// the files, merge under the staging name, write the type, replace the older output, and only then
// give up the lock.
void DBWriter::close(bool merge, bool needsSort) {
    if (threads > 1) {
        flushSlotsSideBySide();
    } else {
        for (unsigned int t = 0; t < threads; ++t) {
            flushSlot(t);
        }
    }
    // The helper thread may still be writing from a spare buffer, so it is stopped before the
    // buffers are freed.
    if (flusher != nullptr) {
        stopBackgroundWrites();
        for (unsigned int t = 0; t < threads; ++t) {
            delete[] spareBuffers[t];
            spareBuffers[t] = nullptr;
            MemoryTracker::decrementMemory(bufferSize);
        }
    }
    // The thread files are merged and the type file written by name: the
    // names must still be this run's (not a rerun's that made the run
    // directory anew while this step ran), and that is reported as such
    // before the files are missed.
    RunOwnership::checkStillCurrent();
    checkSlotFiles();
    for (unsigned int t = 0; t < threads; ++t) {
        // A stream can report a write error as late as fclose. Checking it here stops the run
        // before a short slot file is merged.
        if (fclose(dataFiles[t]) != 0) {
            failWrite("Cannot close data file ", dataFileNames[t], outputName(), errno);
        }
        if (fclose(indexFiles[t]) != 0) {
            failWrite("Cannot close index file ", indexFileNames[t], outputName(), errno);
        }
    }
    // The compression streams and their two buffers per slot exist only in this mode. The flushed
    // slot files no longer need them, so their memory is given back before the merge.
    if (mode & ModeCompressed) {
        for (unsigned int t = 0; t < threads; ++t) {
            free(compressedBuffers[t]);
            free(threadBuffers[t]);
            compressedBuffers[t] = nullptr;
            threadBuffers[t] = nullptr;
            ZSTD_freeCStream(cstreams[t]);
            cstreams[t] = nullptr;
            MemoryTracker::decrementMemory(2 * compressedBufferSizes[t]);
        }
    }
    // The mere presence of the variable counts, so setting it to 0 or to nothing also forces a
    // single data file. A flat output has to be one file in any case.
    bool forceMerge = getenv("QUELMO_FORCE_MERGE") != nullptr || (mode & ModeFlat) != 0;
    const std::string stagedType = stagedData + ".dbtype";
    const std::string staged[] = {stagedData, stagedIndex, stagedType};
    // The staged names are registered before the merge creates them, so a failure at any later
    // step finds them on the list of unfinished files.
    for (const std::string &name : staged) {
        OutputLock::noteUnfinished(name);
    }
    // With a single slot this comes down to moving the data file; with several it joins them. The
    // slot files are used up either way, but their name strings are still needed below.
    mergeResults(stagedData.c_str(), stagedIndex.c_str(), const_cast<const char **>(dataFileNames),
                 const_cast<const char **>(indexFileNames), threads, merge || forceMerge, (mode & ModeTextKeys) != 0,
                 needsSort);
    // The merge can take long, so ownership is checked once more before the type file is written
    // and the older output is replaced.
    RunOwnership::checkStillCurrent();
    // Without a type of its own the output gets none (not one left by a
    // killed run under the staging name).
    if (dbtype == Dbtype::Omit && FileUtil::fileExists(stagedType.c_str())) {
        FileUtil::remove(stagedType.c_str());
    }
    writeDbtypeFile(stagedData.c_str(), dbtype, (mode & ModeCompressed) != 0);
    // The new output is complete: it replaces the older one, type file last.
    if (mode & ModeFlat) {
        // A flat file is not looked up by key, so its index is dropped and only the data, plus the
        // type if there is one, goes into place. The empty suffix stands for the data file itself.
        FileUtil::remove(stagedIndex.c_str());
        DBReplace::replace(stagedData, dataFileName,
                           dbtype == Dbtype::Omit ? std::vector<std::string>{""}
                                                  : std::vector<std::string>{"", ".dbtype"},
                           false);
    } else {
        std::vector<std::string> suffixes = {"", ".dbtype"};
        const std::vector<std::string> linked = stageCompanionLinks();
        suffixes.insert(suffixes.end(), linked.begin(), linked.end());
        // The index travels as a pair of its own because its final name is a separate constructor
        // argument and need not be the data name plus a suffix.
        DBReplace::replace(stagedData, dataFileName, suffixes, true, {{stagedIndex, indexFileName}});
        for (const std::string &suffix : suffixes) {
            OutputLock::forgetUnfinished(stagedData + suffix);
        }
    }
    // Everything is in place: nothing left for a failed run to remove.
    for (unsigned int t = 0; t < threads; ++t) {
        OutputLock::forgetUnfinished(dataFileNames[t]);
        OutputLock::forgetUnfinished(indexFileNames[t]);
    }
    for (const std::string &name : staged) {
        OutputLock::forgetUnfinished(name);
    }
    // Runs after the replacement because it needs the joined file complete under dataFileName.
    if (mode & ModeFlat) {
        writeThroughTarget();
    }
    // The name strings are freed this late because the error messages, the merge and the
    // forgetUnfinished calls above all use them.
    for (unsigned int t = 0; t < threads; ++t) {
        delete[] dataFileBuffers[t];
        dataFileBuffers[t] = nullptr;
        MemoryTracker::decrementMemory(bufferSize);
        free(dataFileNames[t]);
        free(indexFileNames[t]);
        dataFileNames[t] = nullptr;
        indexFileNames[t] = nullptr;
    }
    closed = true;
    // The lock is released last, so another writer of this output cannot start while files are
    // still being exchanged.
    unlockOutput();
}

namespace {

// The argument what is the start of the error message and brings its own trailing space.
void createEmpty(const char *name, const char *what) {
    FILE *file = FileUtil::openAndDelete(name, "w");
    if (fclose(file) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << what << name << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

// True when the groups are exactly dataFile.0, dataFile.1, ... one file each:
// the data then stays as the split files of dataFile.
bool groupsAreSplitFiles(const std::string &dataFile, const std::vector<std::vector<std::string>> &groups) {
    // For dataFile "db", the groups {db.0}, {db.1} pass, while {db.1}, {db.0} fail: the order has
    // to match as well, since the index offsets are shifted in group order.
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].size() != 1 || groups[i][0] != dataFile + "." + std::to_string(i)) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace {
// Declared ahead because mergeResults uses it before its definition further down. Both blocks
// belong to the same unnamed namespace of this source file.
void mergeAndSortIndex(const char **indexFileNames, size_t fileCount, const std::vector<size_t> &dataSizes,
                       const char *outFile);
}

// Works in two halves: first the data files are moved, joined or left split, then the index is
// built to match. The inputs are consumed, so a caller cannot merge the same files twice.
void DBWriter::mergeResults(const char *dataFile, const char *indexFile, const char **dataFileNames_,
                            const char **indexFileNames_, size_t fileCount, bool mergeDatafiles, bool textKeys,
                            bool needsSort) {
    Timer timer;
    // No inputs still yield a valid pair of empty files, so a reader finds a database without
    // entries rather than missing files.
    if (fileCount == 0) {
        createEmpty(dataFile, "Cannot close data file ");
        createEmpty(indexFile, "Cannot close index file ");
        removeStaleSplitFiles(dataFile, 0);
    } else {
        // An input may itself consist of several split data files, so each one gets a list. The
        // order of the lists, and of the names within them, defines the database-wide offsets.
        std::vector<std::vector<std::string>> groups(fileCount);
        for (size_t i = 0; i < fileCount; ++i) {
            groups[i] = FileUtil::findDatafiles(dataFileNames_[i]);
        }
        // A single input starts at offset 0, so its index offsets stay right and the data needs no
        // copying.
        if (fileCount == 1) {
            if (groups[0].size() == 1) {
                FileUtil::move(groups[0][0].c_str(), dataFile);
                // The moved file may have been dataFile.0 itself.
                removeStaleSplitFiles(dataFile, 0);
                // After the move the old numbering may begin at 1 instead of 0, so leftovers are
                // searched from there too.
                removeStaleSplitFiles(dataFile, 1);
            } else {
                // Several split files of one input stay split and are only moved to the numbered
                // names of dataFile.
                DBReader<unsigned int>::moveDatafiles(groups[0], dataFile);
            }
        } else {
            std::vector<FILE *> opened;
            // Sizes come from the files and not from the index, because a slot can hold bytes that
            // no index entry covers, such as entries written with addIndexEntry false. Split files
            // of 100 and 50 bytes make a group of 150, and the next group is shifted by that much.
            std::vector<size_t> groupSizes(fileCount, 0);
            for (size_t i = 0; i < fileCount; ++i) {
                for (const std::string &name : groups[i]) {
                    FILE *file = fopen(name.c_str(), "r");
                    if (file == nullptr) {
                        Debug(Debug::ERROR) << "Can not open result file " << name << "!\n";
                        EXIT(EXIT_FAILURE);
                    }
                    struct stat sb;
                    if (fstat(fileno(file), &sb) < 0) {
                        int err = errno;
                        Debug(Debug::ERROR) << "Failed to fstat file " << name << ". Error " << err << ".\n";
                        EXIT(EXIT_FAILURE);
                    }
                    groupSizes[i] += static_cast<size_t>(sb.st_size);
                    // The flat list keeps the group order, so the joined bytes land where the
                    // shifts computed from groupSizes expect them.
                    opened.push_back(file);
                }
            }
            if (mergeDatafiles) {
                FILE *out = FileUtil::openAndDelete(dataFile, "w");
                Concat::concatFiles(opened, out);
                if (fclose(out) != 0) {
                    const int err = errno;
                    Debug(Debug::ERROR) << "Cannot close data file " << dataFile << ": " << strerror(err) << "\n";
                    EXIT(EXIT_FAILURE);
                }
            }
            for (FILE *file : opened) {
                if (fclose(file) != 0) {
                    const int error = errno;
                    Debug(Debug::ERROR) << "Cannot close data file in merge: " << strerror(error) << "\n";
                    EXIT(EXIT_FAILURE);
                }
            }
            // The inputs are deleted only after the joined file was closed without an error; until
            // then they hold the only complete copy.
            if (mergeDatafiles) {
                for (const std::vector<std::string> &group : groups) {
                    for (const std::string &name : group) {
                        FileUtil::remove(name.c_str());
                    }
                }
                removeStaleSplitFiles(dataFile, 0);
            } else if (groupsAreSplitFiles(dataFile, groups)) {
                // The files 0 to fileCount - 1 are the new data. With 4 slots, .0 to .3 stay and
                // the search for leftovers of a larger older run starts at .4.
                removeStaleSplitFiles(dataFile, fileCount);
            }
            if (needsSort && !textKeys) {
                // Same result as appending and then sorting, in one pass.
                mergeAndSortIndex(indexFileNames_, fileCount, groupSizes, indexFile);
            } else {
                // Text keys and unsorted output take this path: all lines are gathered in the
                // first index file, which the branch below then sorts or renames.
                mergeIndex(indexFileNames_, static_cast<unsigned int>(fileCount), groupSizes);
            }
        }
        // Nothing is left to do here: mergeAndSortIndex has already written indexFile and deleted
        // the input indexes. The other branches handle a single input, text keys and unsorted
        // output.
        if (fileCount > 1 && needsSort && !textKeys) {
        } else if (needsSort) {
            sortIndex(indexFileNames_[0], indexFile, textKeys);
            FileUtil::remove(indexFileNames_[0]);
        } else {
            FileUtil::move(indexFileNames_[0], indexFile);
        }
    }
    Debug(Debug::INFO) << "Time for merging to " << FileUtil::baseName(dataFile) << ": " << timer.lap() << "\n";
}

// The parts are used up: data, index and type files are moved or deleted along the way. The lock
// is held until the function returns, so it also covers the replacement.
void DBWriter::mergeResults(const std::string &dataFile, const std::string &indexFile,
                            const std::vector<std::pair<std::string, std::string>> &files, bool textKeys) {
    // The parts were written under names of their own: the output itself is
    // replaced here, under its lock, once the merged output is complete.
    OutputLockGuard outputLock(dataFile);
    const std::string stagedData = DBReplace::stagedName(dataFile);
    const std::string stagedIndex = DBReplace::stagedIndexName(dataFile, indexFile);
    const std::string stagedType = stagedData + ".dbtype";
    const std::string staged[] = {stagedData, stagedIndex, stagedType};
    for (const std::string &name : staged) {
        OutputLock::noteUnfinished(name);
    }
    // The type comes from the first part alone, not from a killed run.
    if (FileUtil::fileExists(stagedType.c_str())) {
        FileUtil::remove(stagedType.c_str());
    }
    std::vector<const char *> dataNames;
    std::vector<const char *> indexNames;
    // The vectors hold pointers into the strings of files. Iterating by reference is essential, as
    // a copied pair would leave the pointers dangling after each round.
    for (const std::pair<std::string, std::string> &part : files) {
        dataNames.push_back(part.first.c_str());
        indexNames.push_back(part.second.c_str());
    }
    mergeResults(stagedData.c_str(), stagedIndex.c_str(), dataNames.data(), indexNames.data(), files.size(), true,
                 textKeys, true);
    if (!files.empty()) {
        const std::string firstType = files[0].first + ".dbtype";
        if (FileUtil::fileExists(firstType.c_str())) {
            // rename does not cross file systems, so the first part has to lie on the same one as
            // the staging name; otherwise the run ends here.
            if (rename(firstType.c_str(), stagedType.c_str()) != 0) {
                int err = errno;
                Debug(Debug::ERROR) << "Could not move " << firstType << " to " << stagedType << ". Error " << err
                                    << "\n";
                EXIT(EXIT_FAILURE);
            }
        }
        // The types of the other parts are deleted unread. The parts are not compared, so the
        // caller must pass databases of the same type.
        for (size_t i = 1; i < files.size(); ++i) {
            std::string type = files[i].first + ".dbtype";
            if (FileUtil::fileExists(type.c_str())) {
                FileUtil::remove(type.c_str());
            }
        }
    }
    DBReplace::replace(stagedData, dataFile, {"", ".dbtype"}, true, {{stagedIndex, indexFile}});
    for (const std::string &name : staged) {
        OutputLock::forgetUnfinished(name);
    }
}

namespace {

// The two overloads let writeIndex and writeIndexEntryToFile format either kind of key from one
// template. Both return the number of bytes to write, without a NUL.
size_t formatIndexLine(char *buffer, const DBReader<unsigned int>::Index &entry) {
    return DBWriter::indexToBuffer(buffer, entry.id, entry.offset, entry.length);
}

size_t formatIndexLine(char *buffer, const DBReader<std::string>::Index &entry) {
    size_t keyLength = entry.id.size();
    // The limit is tied to the 1024-byte line buffer in writeIndex, which must also take the tabs,
    // both numbers and the newline. Change the two together.
    if (keyLength > 990) {
        Debug(Debug::ERROR) << "Index key of " << keyLength << " bytes is longer than 990 bytes\n";
        EXIT(EXIT_FAILURE);
    }
    memcpy(buffer, entry.id.data(), keyLength);
    char *p = buffer + keyLength;
    *p++ = '\t';
    // u64toa_sse2 returns the position after the terminating NUL, so p - 1 is the NUL, which the
    // separator replaces. An offset of 42 is stored as '4', '2', NUL, and the NUL becomes the tab.
    p = Itoa::u64toa_sse2(entry.offset, p);
    *(p - 1) = '\t';
    p = Itoa::u64toa_sse2(entry.length, p);
    *(p - 1) = '\n';
    return static_cast<size_t>(p - buffer);
}

// Also used for whole blocks, and a length of 0 passes as success. The stream buffers, so a full
// disk may show up only at fclose, which is why the callers check that too.
void writeLineOrDie(FILE *file, const char *buffer, size_t n) {
    if (fwrite(buffer, 1, n, file) != n) {
        int err = errno;
        Debug(Debug::ERROR) << "Can not write index line: " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

} // namespace

// The caller provides the line buffer, which must be large enough for the key type in use.
template <typename T> void DBWriter::writeIndexEntryToFile(FILE *outFile, char *buff1, T &entry) {
    size_t n = formatIndexLine(buff1, entry);
    writeLineOrDie(outFile, buff1, n);
}

// Lines are collected in a block and written with one call per block.
template <typename T> void DBWriter::writeIndex(FILE *outFile, size_t indexSize, T *index) {
    // Blocks of records are formatted on all threads and written in order.
    const size_t recordsPerBlock = 16384;
    // Rounds up: 40000 records give 3 blocks, the last with 7232 records. An empty index gives 0
    // blocks and writes nothing. Up to 4 blocks, or 65536 records, are handled without extra
    // threads.
    size_t blocks = (indexSize + recordsPerBlock - 1) / recordsPerBlock;
#pragma omp parallel if (blocks > 4)
    {
        // Declared inside the parallel region, so every thread has its own text and line. The
        // string is cleared but not recreated per block, which lets it reuse its memory.
        std::string text;
        char line[1024];
#pragma omp for ordered schedule(static, 1)
        for (size_t b = 0; b < blocks; ++b) {
            text.clear();
            size_t end = std::min(indexSize, (b + 1) * recordsPerBlock);
            for (size_t i = b * recordsPerBlock; i < end; ++i) {
                text.append(line, formatIndexLine(line, index[i]));
            }
#pragma omp ordered
            // Formatting runs side by side, but the ordered section lets the blocks through in
            // ascending order. Without it the sorted index would be written out of order.
            writeLineOrDie(outFile, text.data(), text.size());
        }
    }
}

// The templates are defined in this source file, so other sources can link only against the record
// types instantiated here. A new key type needs a formatIndexLine overload and its own lines
// below.
template void DBWriter::writeIndex<DBReader<unsigned int>::Index>(FILE *, size_t, DBReader<unsigned int>::Index *);
template void DBWriter::writeIndex<DBReader<std::string>::Index>(FILE *, size_t, DBReader<std::string>::Index *);
template void DBWriter::writeIndexEntryToFile<DBReader<unsigned int>::Index>(FILE *, char *,
                                                                             DBReader<unsigned int>::Index &);
template void DBWriter::writeIndexEntryToFile<DBReader<std::string>::Index>(FILE *, char *,
                                                                            DBReader<std::string>::Index &);

namespace {

// Reads every thread or part index with its offsets shifted to database-wide
// positions, sorts all records by key and writes them to outFile; the input
// index files are deleted.
void mergeAndSortIndex(const char **indexFileNames, size_t fileCount, const std::vector<size_t> &dataSizes,
                       const char *outFile) {
    typedef DBReader<unsigned int>::Index Index;
    std::vector<Index> all;
    size_t shift = 0;
    for (size_t i = 0; i < fileCount; ++i) {
        // The index name is passed in place of the data name too, since only the index is loaded.
        DBReader<unsigned int> reader(indexFileNames[i], indexFileNames[i], omp_get_max_threads(),
                                      DBReader<unsigned int>::LoadIndexOnly);
        // File order is enough here, because all records are sorted together at the end.
        reader.open(DBReader<unsigned int>::OrderAsFile);
        const Index *index = reader.getIndex();
        size_t n = reader.getSize();
        size_t base = all.size();
        all.resize(base + n);
        // The records are copied out before reader.close(), because the array belongs to the
        // reader.
        for (size_t j = 0; j < n; ++j) {
            all[base + j] = index[j];
            all[base + j].offset += shift;
        }
        reader.close();
        // With data sizes 100, 50 and 30 the shifts are 0, 100 and 150, so offset 10 in the third
        // input becomes 160.
        shift += dataSizes[i];
    }
    // Only the key is compared and the sort is not stable, so entries that share a key come out in
    // no fixed order.
    ips4o::parallel::sort(all.begin(), all.end(), [](const Index &a, const Index &b) { return a.id < b.id; });
    FILE *out = FileUtil::openAndDelete(outFile, "w");
    DBWriter::writeIndex(out, all.size(), all.data());
    if (fclose(out) != 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Cannot close index file " << outFile << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
    // The inputs go only after the sorted index is closed without an error. outFile must not be
    // one of them, or the result would be deleted here.
    for (size_t i = 0; i < fileCount; ++i) {
        FileUtil::remove(indexFileNames[i]);
    }
}

} // namespace

namespace {

// Appends the lines of one writer index to out with every offset moved by
// shift. The lines come from indexToBuffer, so key and length are copied as
// they are and only the offset is parsed and formatted again; streaming keeps
// memory flat and needs no worker threads.
void appendShiftedIndex(const char *inName, FILE *out, size_t shift) {
    FILE *in = fopen(inName, "r");
    if (in == nullptr) {
        perror(inName);
        EXIT(EXIT_FAILURE);
    }
    const size_t blockSize = 4 * 1024 * 1024;
    std::vector<char> block(blockSize);
    std::vector<char> text;
    // A shifted offset can have more digits than the original one, so the text may outgrow the
    // block it came from; the extra half avoids most reallocations.
    text.reserve(blockSize + blockSize / 2);
    // Holds the start of a line that the end of a block cut off, until its newline turns up in a
    // later block.
    std::string carry;
    // Takes one line without its newline. With a shift of 150, key 7, offset 100 and length 20
    // become 7, 250 and 20.
    auto shiftLine = [&](const char *line, size_t length) {
        const char *end = line + length;
        const char *tab = static_cast<const char *>(memchr(line, '\t', length));
        const char *p = tab == nullptr ? end : tab + 1;
        size_t offset = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            offset = offset * 10 + static_cast<size_t>(*p - '0');
            ++p;
        }
        // Testing tab first keeps tab + 1 from being evaluated on a null pointer. The other tests
        // demand at least one digit and a second tab; the length after it is copied unchecked.
        if (tab == nullptr || p == tab + 1 || p == end || *p != '\t') {
            Debug(Debug::ERROR) << "Invalid index line in " << inName << "\n";
            EXIT(EXIT_FAILURE);
        }
        char number[32];
        // The returned pointer lies after the NUL, so one is taken off to insert the digits alone.
        char *numberEnd = Itoa::u64toa_sse2(offset + shift, number) - 1;
        text.insert(text.end(), line, tab + 1);
        text.insert(text.end(), number, numberEnd);
        text.insert(text.end(), p, end);
        text.push_back('\n');
    };
    size_t got;
    while ((got = fread(block.data(), 1, blockSize, in)) > 0) {
        const char *pos = block.data();
        const char *blockEnd = pos + got;
        while (pos < blockEnd) {
            const char *nl = static_cast<const char *>(memchr(pos, '\n', static_cast<size_t>(blockEnd - pos)));
            if (nl == nullptr) {
                carry.append(pos, static_cast<size_t>(blockEnd - pos));
                break;
            }
            if (!carry.empty()) {
                // If one block ends in "7, tab, 10" and the next starts with "0, tab, 20,
                // newline", the carry is completed to key 7, offset 100, length 20 before it is
                // parsed.
                carry.append(pos, static_cast<size_t>(nl - pos));
                shiftLine(carry.data(), carry.size());
                carry.clear();
            } else {
                shiftLine(pos, static_cast<size_t>(nl - pos));
            }
            pos = nl + 1;
        }
        // Written out once per block, so memory stays bounded by the block size and not by the
        // index size. A block without any newline leaves text empty, and nothing is written.
        writeLineOrDie(out, text.data(), text.size());
        text.clear();
    }
    // fread returns 0 both at the end of the file and on an error. Without this test, a read error
    // would pass as a shorter but valid index.
    if (ferror(in)) {
        Debug(Debug::ERROR) << "Cannot read index file " << inName << "\n";
        EXIT(EXIT_FAILURE);
    }
    // A last line without a newline is still an entry. shiftLine adds the newline, so the next
    // index starts on a line of its own.
    if (!carry.empty()) {
        shiftLine(carry.data(), carry.size());
        writeLineOrDie(out, text.data(), text.size());
    }
    fclose(in);
}

} // namespace

void DBWriter::mergeIndex(const char **indexFileNames_, unsigned int fileCount, const std::vector<size_t> &dataSizes) {
    // Append mode keeps the lines of the first index, which need no shift. At least one file is
    // required, as element 0 of both lists is used unconditionally.
    FILE *out = fopen(indexFileNames_[0], "a");
    if (out == nullptr) {
        perror(indexFileNames_[0]);
        EXIT(EXIT_FAILURE);
    }
    // Sizes of 100, 50 and 30 shift the second index by 100 and the third by 150. The last size is
    // added as well but no longer used.
    size_t shift = dataSizes[0];
    for (unsigned int i = 1; i < fileCount; ++i) {
        appendShiftedIndex(indexFileNames_[i], out, shift);
        FileUtil::remove(indexFileNames_[i]);
        shift += dataSizes[i];
    }
    if (fclose(out) != 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Cannot close index file " << indexFileNames_[0] << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

// The reader does the sorting while it opens the index; this function only writes the records
// back. The branches differ in the key type of the reader, which also selects the line format.
void DBWriter::sortIndex(const char *inFile, const char *outFile, bool textKeys) {
    FILE *out = nullptr;
    if (textKeys) {
        DBReader<std::string> reader(inFile, inFile, omp_get_max_threads(), DBReader<std::string>::LoadIndexOnly);
        reader.open(DBReader<std::string>::OrderByKey);
        out = FileUtil::openAndDelete(outFile, "w");
        // The records still live in the reader, so it is closed only after they are written.
        writeIndex(out, reader.getSize(), reader.getIndex());
        if (fclose(out) != 0) {
            const int err = errno;
            Debug(Debug::ERROR) << "Cannot close index file " << outFile << ": " << strerror(err) << "\n";
            EXIT(EXIT_FAILURE);
        }
        reader.close();
    } else {
        DBReader<unsigned int> reader(inFile, inFile, omp_get_max_threads(), DBReader<unsigned int>::LoadIndexOnly);
        reader.open(DBReader<unsigned int>::OrderNatural);
        out = FileUtil::openAndDelete(outFile, "w");
        writeIndex(out, reader.getSize(), reader.getIndex());
        if (fclose(out) != 0) {
            const int err = errno;
            Debug(Debug::ERROR) << "Cannot close index file " << outFile << ": " << strerror(err) << "\n";
            EXIT(EXIT_FAILURE);
        }
        reader.close();
    }
}

void DBWriter::writeDbtypeFile(const char *dataFile, int dbtype, bool compressed) {
    if (dbtype == Dbtype::Omit) {
        return;
    }
    std::string name = std::string(dataFile) + ".dbtype";
    FILE *file = FileUtil::openAndDelete(name.c_str(), "wb");
    uint32_t word = static_cast<uint32_t>(dbtype);
    // The top bit marks compressed entries and the lower 31 bits hold the type: type 5 is stored
    // as 0x80000005 when compressed and as 5 when not. The bit is cleared explicitly, so one
    // already set in dbtype cannot mark plain data as compressed.
    word = compressed ? (word | 0x80000000u) : (word & 0x7FFFFFFFu);
    if (fwrite(&word, 1, sizeof(word), file) != sizeof(word)) {
        const int error = errno;
        Debug(Debug::ERROR) << "Can not write to data file " << name << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    if (fclose(file) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << name << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

namespace {

// Whole-file copy inside the kernel (a reflink or a page-cache copy, no trip
// through user space). False when the file systems do not support it; then
// nothing has been copied yet and the caller falls back to read/write.
bool copyInKernel(int inFd, int outFd, size_t size) {
    size_t done = 0;
    while (done < size) {
        const size_t piece = std::min<size_t>(size - done, 1UL << 30);
        // The null offsets make the call use and advance the positions of the descriptors
        // themselves. Files therefore append one after another, and a later read continues where
        // this copy stopped.
        ssize_t n = copy_file_range(inFd, nullptr, outFd, nullptr, piece, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Falling back is possible only while nothing of this file has been copied. The same
            // error after the first piece ends the run.
            if (done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                              errno == EBADF || errno == EPERM)) {
                return false;
            }
            int err = errno;
            Debug(Debug::ERROR) << "copy error nr: " << err << "\n";
            EXIT(EXIT_FAILURE);
        }
        if (n == 0) {
            // The file got shorter than its size said: the rest goes by read/write.
            break;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Copies from the current position to the end of the input, whatever size was reported before.
// This suits pipes as well as the remainder left by copyInKernel.
void copyByBuffer(int inFd, int outFd, char *buffer, size_t chunk) {
    const size_t maxCall = 2147479552;
    while (true) {
        ssize_t got = read(inFd, buffer, chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            int err = errno;
            Debug(Debug::ERROR) << "read error nr: " << err << "\n";
            EXIT(EXIT_FAILURE);
        }
        if (got == 0) {
            break;
        }
        // write may accept less than it was given. If 600 of 1000 bytes are taken, the next call
        // starts at buffer + 600 with the remaining 400.
        size_t done = 0;
        while (done < static_cast<size_t>(got)) {
            size_t piece = std::min(static_cast<size_t>(got) - done, maxCall);
            ssize_t written = write(outFd, buffer + done, piece);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                const int err = errno;
                Debug(Debug::ERROR) << "write error: " << strerror(err) << "\n";
                EXIT(EXIT_FAILURE);
            }
            // Without progress the loop would never end, so a zero result counts as a failure.
            if (written == 0) {
                Debug(Debug::ERROR) << "write error\n";
                EXIT(EXIT_FAILURE);
            }
            done += static_cast<size_t>(written);
        }
    }
}

} // namespace

// Works on the descriptors beneath the streams, so no stream may hold buffered data. mergeResults
// meets this by passing freshly opened files and closing them right afterwards.
void Concat::concatFiles(const std::vector<FILE *> &files, FILE *out) {
    int outFd = fileno(out);
    struct stat outStat;
    if (fstat(outFd, &outStat) < 0) {
        Debug(Debug::ERROR) << "Error with output file\n";
        EXIT(EXIT_FAILURE);
    }
    // Large blocks: the copy runs at memory speed instead of syscall speed.
    const size_t bufferBytes = std::max<size_t>(1024 * 1024, static_cast<size_t>(outStat.st_blksize));
    char *buffer = nullptr;
    // Once the kernel copy has been refused, it is not tried again for the remaining files.
    bool inKernel = true;
    for (FILE *file : files) {
        int inFd = fileno(file);
        struct stat inStat;
        if (fstat(inFd, &inStat) < 0) {
            Debug(Debug::ERROR) << "Error with input descriptor\n";
            EXIT(EXIT_FAILURE);
        }
        // The call is only a hint for read-ahead, so a failure is reported and the copy goes on.
        if (posix_fadvise(inFd, 0, 0, POSIX_FADV_SEQUENTIAL) != 0) {
            Debug(Debug::ERROR) << "posix_fadvise returned an error\n";
        }
        // Only regular files have a size that bounds the kernel copy; for anything else the
        // buffered loop does all the work.
        if (inKernel && S_ISREG(inStat.st_mode) && S_ISREG(outStat.st_mode)) {
            if (copyInKernel(inFd, outFd, static_cast<size_t>(inStat.st_size))) {
                // Anything appended after the size was taken still goes out below.
            } else {
                inKernel = false;
            }
        }
        // Allocated once and shared by all files. With an empty list it stays null, which free
        // accepts.
        if (buffer == nullptr) {
            buffer = static_cast<char *>(mem_align(static_cast<size_t>(Util::getPageSize()), bufferBytes));
        }
        // Runs for every file: it copies everything after a refusal, and after a complete kernel
        // copy it normally meets the end of the file at its first read.
        copyByBuffer(inFd, outFd, buffer, bufferBytes);
    }
    free(buffer);
}
