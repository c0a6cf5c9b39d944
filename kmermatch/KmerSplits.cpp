// Hash-range planning, split files and their k-way merge (see KmerSplits.h).
#include "KmerSplits.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <queue>
#include <sys/mman.h>

#include "Debug.h"
#include "FileUtil.h"
#include "KmerExtraction.h"
#include "KmerMatcherResult.h"
#include "PairDiagonals.h"
#include "Parameters.h"

// Lets the k-mer matching run in pieces when its records do not fit in memory. A counting pass
// fills 65536 hash buckets, which are cut into ranges; the sorted records of a range then go to a
// split file, and a priority queue merges the files into result entries. The files share a
// grouping of header, members and end entry, and the merge relies on ascending order within each
// file. A marker written after its split is closed tells a rerun whether the split can be reused.
template <typename T>
std::vector<std::pair<size_t, size_t>> setupKmerSplits(Parameters &par, BaseMatrix *matrix,
                                                       DBReader<unsigned int> &reader, size_t kmersPerSplit,
                                                       size_t splits, bool hashWholeSequence) {
    if (splits < 2) {
        return std::vector<std::pair<size_t, size_t>>(1, std::make_pair<size_t, size_t>(0, SIZE_MAX));
    }
    Debug(Debug::INFO) << "Not enough memory to process at once need to split\n";
    std::vector<size_t> counts(65536, 0);
    // The type is chosen by the same tests as in extractKmerAndSort, so the counts describe the
    // records the fill will produce. No array is passed, as this pass is after the bucket counts
    // alone.
    if (par.pickNSimKmer > 1) {
        fillKmerPositionArray<2, T>(nullptr, SIZE_MAX, reader, par, matrix, hashWholeSequence, 0, SIZE_MAX,
                                    counts.data());
    } else if (Dbtype::base(reader.getDbtype()) == Dbtype::Nucleotide) {
        fillKmerPositionArray<1, T>(nullptr, SIZE_MAX, reader, par, matrix, hashWholeSequence, 0, SIZE_MAX,
                                    counts.data());
    } else {
        fillKmerPositionArray<0, T>(nullptr, SIZE_MAX, reader, par, matrix, hashWholeSequence, 0, SIZE_MAX,
                                    counts.data());
    }
    reader.remapData();
    // A bucket is the smallest unit a range can hold, so the fullest one decides whether any cut
    // can work. The error below asks for one record more than that bucket, because the limit is
    // strict.
    const size_t largest = *std::max_element(counts.begin(), counts.end());
    // a range must hold fewer records than the array's capacity
    if (largest >= kmersPerSplit) {
        Debug(Debug::ERROR) << "Not enough memory to run the kmermatcher. Minimum is at least "
                            << (largest + 1) * sizeof(KmerPosition<T>) << " bytes\n";
        EXIT(EXIT_FAILURE);
    }
    return cutHashRanges(counts, kmersPerSplit);
}

// Both ends of a range are inclusive. With counts 4, 3, 5, 2 and a limit of 8, the sum reaches 12
// at bucket 2, so (0, 1) is closed and bucket 2 starts the next range with sum 5, giving (2,
// 65536) as the last.
std::vector<std::pair<size_t, size_t>> cutHashRanges(const std::vector<size_t> &counts, size_t kmersPerSplit) {
    std::vector<std::pair<size_t, size_t>> ranges;
    size_t start = 0;
    size_t sum = 0;
    for (size_t bucket = 0; bucket < counts.size(); bucket++) {
        sum += counts[bucket];
        // The second condition keeps a range from closing before it holds a bucket; at bucket 0
        // the end would otherwise wrap below zero. A bucket that reaches the limit alone therefore
        // stays in a range, and setupKmerSplits has to rule it out beforehand.
        if (sum >= kmersPerSplit && bucket > start) {
            ranges.emplace_back(start, bucket - 1);
            start = bucket;
            sum = counts[bucket];
        }
    }
    // Closes the last range, which also exists when the limit was never reached. Its end lies one
    // past the highest bucket, 65535, and differs from the SIZE_MAX of an unsplit run.
    ranges.emplace_back(start, 65536);
    return ranges;
}

template std::vector<std::pair<size_t, size_t>> setupKmerSplits<short>(Parameters &, BaseMatrix *,
                                                                       DBReader<unsigned int> &, size_t, size_t, bool);
template std::vector<std::pair<size_t, size_t>> setupKmerSplits<int>(Parameters &, BaseMatrix *,
                                                                     DBReader<unsigned int> &, size_t, size_t, bool);

std::string doneMarkerName(const std::string &splitFile) {
    return splitFile + ".done";
}

// Compares the recorded text byte for byte, so a change in a single setting makes the split count
// as not done. The split file itself is checked for existence, not for content.
bool splitIsDone(const std::string &splitFile, const std::string &settings) {
    const std::string marker = doneMarkerName(splitFile);
    if (!FileUtil::fileExists(marker.c_str()) || !FileUtil::fileExists(splitFile.c_str())) {
        return false;
    }
    FILE *file = FileUtil::openFileOrDie(marker.c_str(), "r", true);
    std::string recorded;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        recorded.append(buffer, got);
    }
    fclose(file);
    return recorded == settings;
}

void writeDoneMarker(const std::string &splitFile, const std::string &settings) {
    const std::string marker = doneMarkerName(splitFile);
    FILE *file = FileUtil::openAndDelete(marker.c_str(), "w");
    if (fwrite(settings.data(), 1, settings.size(), file) != settings.size() || fclose(file) != 0) {
        // Saved first, since printing the message may itself change errno.
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << marker << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

// The marker goes first. If the run stops between the two removals, what remains is a split
// without a marker, which splitIsDone rejects; a leftover marker could instead vouch for a
// half-written later split of the same name.
void removeSplit(const std::string &splitFile) {
    const std::string marker = doneMarkerName(splitFile);
    if (FileUtil::fileExists(marker.c_str())) {
        FileUtil::remove(marker.c_str());
    }
    if (FileUtil::fileExists(splitFile.c_str())) {
        FileUtil::remove(splitFile.c_str());
    }
}

namespace {

// Buffered writer of fixed-size entries. There is no destructor that flushes, so close() must be
// called before the object is deleted or the entries still in the buffer are lost.
template <typename Entry> class EntryFile {
  public:
    EntryFile(const std::string &name) : name(name) {
        file = fopen(name.c_str(), "wb");
        if (file == nullptr) {
            perror(name.c_str());
            EXIT(EXIT_FAILURE);
        }
    }
    void add(const Entry &entry) {
        buffer[fill++] = entry;
        if (fill == capacity) {
            flush();
        }
    }
    void flush() {
        if (fill > 0 && fwrite(buffer, sizeof(Entry), fill, file) != fill) {
            Debug(Debug::ERROR) << "Cannot write file " << name << ": " << strerror(errno) << "\n";
            EXIT(EXIT_FAILURE);
        }
        fill = 0;
    }
    void close() {
        flush();
        // Data buffered by the C library may fail to reach the disk as late as here, so a failed
        // close is treated like a failed write.
        if (fclose(file) != 0) {
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot close file " << name << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }

  private:
    static constexpr size_t capacity = 2048;
    std::string name;
    FILE *file;
    Entry buffer[capacity];
    size_t fill = 0;
};

// The entry's size tells whether it has a strand byte: 8 bytes with, 7 without. The branch has to
// be if constexpr, because KmerEntry has no rev member and an ordinary if would not compile for
// it.
template <typename Entry> Entry makeEntry(unsigned int id, short diagonal, unsigned char score, unsigned char rev) {
    Entry entry;
    entry.seqId = id;
    entry.diagonal = diagonal;
    entry.score = score;
    if constexpr (sizeof(Entry) == sizeof(KmerEntryRev)) {
        entry.rev = rev;
    } else {
        (void)rev;
    }
    return entry;
}

} // namespace

// Makes one pass over the sorted array, with the outer loop taking one (centre, member, diagonal)
// run per turn. Since the order ignores the strand, a run may mix forward and reverse records.
template <int TYPE, typename Entry, typename T>
void writeKmersToDisk(const std::string &fileName, const KmerPosition<T> *kmerArray, size_t count,
                      const std::string &settings, bool perStrand) {
    // Allocated on the heap because the object contains its whole 2048-entry buffer.
    EntryFile<Entry> *out = new EntryFile<Entry>(fileName);
    // A separate flag is needed because 0 is a valid centre, so the initial value of centre cannot
    // stand for none yet.
    bool started = false;
    unsigned int centre = 0;
    size_t i = 0;
    while (i < count && kmerArray[i].kmer != KMER_EMPTY) {
        const unsigned int recordCentre =
            static_cast<unsigned int>(TYPE == 1 ? (kmerArray[i].kmer & ~KMER_STRAND_BIT) : kmerArray[i].kmer);
        if (!started || recordCentre != centre) {
            // Ends the previous group before the next header. The last group has no successor and
            // gets its end entry after the loop.
            if (started) {
                out->add(makeEntry<Entry>(0xFFFFFFFFu, 0, 0, 0));
            }
            centre = recordCentre;
            started = true;
            const bool firstReverse = (kmerArray[i].kmer & KMER_STRAND_BIT) == 0;
            out->add(makeEntry<Entry>(centre, 0, 0, TYPE == 1 && firstReverse ? 1 : 0));
        }
        const unsigned int member = kmerArray[i].id;
        const T diagonal = kmerArray[i].pos;
        size_t run = 0;
        size_t forward = 0;
        while (i < count && kmerArray[i].kmer != KMER_EMPTY && kmerArray[i].id == member &&
               kmerArray[i].pos == diagonal &&
               static_cast<unsigned int>(TYPE == 1 ? (kmerArray[i].kmer & ~KMER_STRAND_BIT) : kmerArray[i].kmer) ==
                   centre) {
            forward += (kmerArray[i].kmer & KMER_STRAND_BIT) != 0 ? 1 : 0;
            run++;
            i++;
        }
        // the count byte holds at most 255; longer runs are carried by several
        // entries, which the merge adds up
        auto addRun = [&](size_t records, unsigned char rev) {
            // A run of 600 records becomes entries of 255, 255 and 90. A count of 0 writes
            // nothing, which matters because the merge takes score 0 for a group header.
            for (size_t left = records; left > 0;) {
                const size_t piece = std::min<size_t>(left, 255);
                out->add(
                    makeEntry<Entry>(member, static_cast<short>(diagonal), static_cast<unsigned char>(piece), rev));
                left -= piece;
            }
        };
        // Both parts keep the same member and diagonal, so the file stays in ascending order. A
        // strand without records adds no entry.
        if (TYPE == 1 && perStrand) {
            addRun(forward, 0);
            addRun(run - forward, 1);
        } else {
            // Reverse needs a strict majority: 2 of 3 records give 1, while a tie of 2 and 2 gives
            // 0.
            addRun(run, TYPE == 1 && run - forward > forward ? 1 : 0);
        }
    }
    if (started) {
        out->add(makeEntry<Entry>(0xFFFFFFFFu, 0, 0, 0));
    }
    out->close();
    delete out;
    // Written after the file is flushed and closed, so a run that stops earlier leaves no new
    // marker for the unfinished split.
    writeDoneMarker(fileName, settings);
}

template void writeKmersToDisk<0, KmerEntry, short>(const std::string &, const KmerPosition<short> *, size_t,
                                                    const std::string &, bool);
template void writeKmersToDisk<0, KmerEntry, int>(const std::string &, const KmerPosition<int> *, size_t,
                                                  const std::string &, bool);
template void writeKmersToDisk<1, KmerEntryRev, short>(const std::string &, const KmerPosition<short> *, size_t,
                                                       const std::string &, bool);
template void writeKmersToDisk<1, KmerEntryRev, int>(const std::string &, const KmerPosition<int> *, size_t,
                                                     const std::string &, bool);

namespace {

// A split-file entry widened by what the queue needs: the centre, which the file stores just once
// per group, and the file it came from, so that the right file is advanced when its group ends.
struct FileKmerPosition {
    uint64_t rep;
    unsigned int id;
    short diagonal;
    unsigned char score;
    int file;
    unsigned char reverse;
};

// true when a is greater, so that the queue's top is the smallest element
struct CompareResultBySeqId {
    bool operator()(const FileKmerPosition &a, const FileKmerPosition &b) const {
        if (a.rep != b.rep) return a.rep > b.rep;
        if (a.id != b.id) return a.id > b.id;
        return a.diagonal > b.diagonal;
    }
};

typedef std::priority_queue<FileKmerPosition, std::vector<FileKmerPosition>, CompareResultBySeqId> KmerQueue;

// Pushes the group starting at offset, its end element included; returns the
// offset after the group's end entry.
template <typename Entry>
size_t queueNextEntry(KmerQueue &queue, int file, size_t offset, const Entry *entries, size_t count) {
    const unsigned int centre = entries[offset].seqId;
    // The header is queued as well, as an element with score 0. The bound on offset stops the loop
    // if a file ends without an end entry.
    while (offset < count && entries[offset].seqId != 0xFFFFFFFFu) {
        unsigned char reverse = 0;
        if constexpr (sizeof(Entry) == sizeof(KmerEntryRev)) {
            reverse = entries[offset].rev;
        }
        queue.push({centre, entries[offset].seqId, entries[offset].diagonal, entries[offset].score, file, reverse});
        offset++;
    }
    // The end element carries the centre, which the file's end entry lacks. With the largest
    // possible id it sorts behind the members of its centre, from whichever file they come.
    queue.push({centre, 0xFFFFFFFFu, 0, 0, file, 0});
    return offset + 1;
}

} // namespace

// Holds at most one group per file in the queue. Because centres ascend within a file, the queue's
// top is the smallest centre left in any file, and members found in several splits surface next to
// each other.
template <int TYPE, typename Entry>
void mergeKmerFilesAndOutput(DBWriter &writer, const std::vector<std::string> &files, std::vector<char> &repSequence) {
    Debug(Debug::INFO) << "Merge splits ... ";
    const size_t fileCount = files.size();
    std::vector<FILE *> handles(fileCount, nullptr);
    std::vector<const Entry *> entries(fileCount, nullptr);
    std::vector<size_t> sizes(fileCount, 0);
    std::vector<size_t> counts(fileCount, 0);
    std::vector<size_t> positions(fileCount, 0);
    for (size_t i = 0; i < fileCount; i++) {
        handles[i] = FileUtil::openFileOrDie(files[i].c_str(), "r", true);
        const size_t size = FileUtil::getFileSize(files[i]);
        // An empty file cannot be mapped. It keeps a null pointer and a count of 0 and so
        // contributes no groups.
        if (size > 0 && size != SIZE_MAX) {
            entries[i] = static_cast<const Entry *>(FileUtil::mmapFile(handles[i], &sizes[i]));
            // Read-ahead advice is a hint, so a failure is reported but does not stop the merge.
            if (posix_madvise(const_cast<Entry *>(entries[i]), sizes[i], POSIX_MADV_SEQUENTIAL) != 0) {
                Debug(Debug::ERROR) << "posix_madvise returned an error for file " << files[i] << "\n";
            }
            counts[i] = sizes[i] / sizeof(Entry);
        }
    }
    KmerQueue queue;
    for (size_t i = 0; i < fileCount; i++) {
        if (counts[i] > 1) {
            positions[i] = queueNextEntry(queue, static_cast<int>(i), 0, entries[i], counts[i]);
        }
    }
    // Loads the next group of a file once its current one is used up. A group needs at least a
    // header and an end entry, hence the check for two remaining entries.
    auto advance = [&](int file) {
        if (positions[file] + 1 < counts[file]) {
            positions[file] = queueNextEntry(queue, file, positions[file], entries[file], counts[file]);
        }
    };
    const bool withCentres = !repSequence.empty();
    std::string text;
    text.reserve(100000000);
    uint64_t centre = 0;
    if (!queue.empty()) {
        // Taken from rep, not id: a member with a smaller id than the centre sorts ahead of the
        // header.
        centre = queue.top().rep;
        if (withCentres) {
            appendHitLine(text, static_cast<unsigned int>(centre), 0, 0);
        }
    }
    std::vector<FileKmerPosition> run;
    bool hasLines = false;
    while (!queue.empty()) {
        FileKmerPosition e = queue.top();
        queue.pop();
        // The first end element of a centre means its members from all files have been popped. The
        // file is advanced now; its next group has a larger centre and cannot get ahead of the
        // remaining end elements.
        if (e.id == 0xFFFFFFFFu) {
            advance(e.file);
            // as in a run in memory: a centre without member lines is left to
            // the completion pass, and a search key without hits gets no entry
            if (hasLines) {
                // The text alone cannot show whether there were hits, since with centres it
                // already starts with the centre's own line; hasLines records that. repSequence is
                // indexed by centre and must be large enough for the largest one.
                writer.writeData(text.data(), text.size(), static_cast<unsigned int>(e.rep), 0);
                if (withCentres) {
                    repSequence[e.rep] = 1;
                }
            }
            hasLines = false;
            text.clear();
            // Other files that held the same centre still have their end elements on top. Each is
            // dropped and its file advanced, or the centre would be closed again.
            while (!queue.empty() && queue.top().id == 0xFFFFFFFFu) {
                const int file = queue.top().file;
                queue.pop();
                advance(file);
            }
            if (queue.empty()) {
                break;
            }
            e = queue.top();
            queue.pop();
            centre = e.rep;
            if (withCentres) {
                appendHitLine(text, static_cast<unsigned int>(centre), 0, 0);
            }
        }
        // the group header (count 0) is no hit; the centre's own records are
        // no member lines of the k-mer matcher
        if (e.score == 0 || (withCentres && e.id == centre)) {
            continue;
        }
        run.clear();
        run.push_back(e);
        // Collects the same member from all splits, ordered by diagonal. Headers can lie in
        // between when a search key lists itself, and are dropped by their score of 0.
        while (!queue.empty() && queue.top().id == e.id && queue.top().rep == e.rep) {
            if (queue.top().score != 0) {
                run.push_back(queue.top());
            }
            queue.pop();
        }
        if (!withCentres) {
            // the k-mer search's lines, as its single-pass writer makes them
            PairDiagonals pair;
            for (const FileKmerPosition &r : run) {
                pair.add(r.reverse != 0, r.diagonal, r.score);
            }
            pair.appendLines(text, e.id);
            hasLines = true;
            continue;
        }
        int total = 0;
        int streak = 0;
        int best = 0;
        short bestDiagonal = 0;
        unsigned char bestReverse = 0;
        for (size_t j = 0; j < run.size(); j++) {
            total += run[j].score;
            streak = (j > 0 && run[j].diagonal == run[j - 1].diagonal) ? streak + run[j].score : run[j].score;
            // Ties go to the later, larger diagonal. Entries (3, count 2), (3, count 1) and (7,
            // count 3) give streaks 2, 3 and 3, so diagonal 7 is reported with a total of 6,
            // written as -6 if that last entry is reverse.
            if (streak >= best) {
                best = streak;
                bestDiagonal = run[j].diagonal;
                bestReverse = run[j].reverse;
            }
        }
        appendHitLine(text, e.id, bestReverse != 0 ? -total : total, bestDiagonal);
        hasLines = true;
    }
    for (size_t i = 0; i < fileCount; i++) {
        // Closing the file first is fine, as a mapping stays valid without its descriptor until
        // munmap.
        if (fclose(handles[i]) != 0) {
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot close file " << files[i] << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
        if (entries[i] != nullptr && munmap(const_cast<Entry *>(entries[i]), sizes[i]) != 0) {
            Debug(Debug::ERROR) << "Failed to munmap memory dataSize=" << sizes[i] << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
}

template void mergeKmerFilesAndOutput<0, KmerEntry>(DBWriter &, const std::vector<std::string> &, std::vector<char> &);
template void mergeKmerFilesAndOutput<1, KmerEntryRev>(DBWriter &, const std::vector<std::string> &,
                                                       std::vector<char> &);
