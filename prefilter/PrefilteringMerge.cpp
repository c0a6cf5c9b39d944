// Merging of prefilter split results. Query-split parts hold disjoint queries
// and are joined; target-split parts hold every query with the hits against
// one slice of the targets and are merged entry by entry into one sorted hit
// list per query. Each thread walks the mapped parts forward only.
#include <sys/mman.h>
#include <cerrno>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Prefiltering.h"
#include "QueryMatcher.h"
#include "Timer.h"

// The split mode decides how the parts are combined, and a value other than 0 or 1 falls through
// without writing anything. Mode 0 goes to mergeTargetSplits, which reads the hits of a query out
// of each part with parseEntry and writes them as one re-sorted entry. Mode 1 leaves the joining
// to DBWriter, as no query occurs in two parts.
void Prefiltering::mergePrefilterSplits(const std::string &outDB, const std::string &outDBIndex,
                                        const std::vector<std::pair<std::string, std::string>> &splitFiles) {
    if (splitMode == 0) {
        mergeTargetSplits(outDB, outDBIndex, splitFiles, threads);
    } else if (splitMode == 1) {
        DBWriter::mergeResults(outDB, outDBIndex, splitFiles, false);
    }
}

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Parses the hit lines of one entry (up to its NUL) and appends them.
void parseEntry(const char *data, std::vector<hit_t> &hits) {
    const char *p = data;
    while (*p != '\0') {
        const char *lineStart = p;
        // The words are pointers into the mapped data, not copies, and have no terminator of their
        // own. strtoul and strtol stop at the blank, newline or NUL behind them.
        const char *words[3] = {nullptr, nullptr, nullptr};
        size_t count = 0;
        while (*p != '\0' && *p != '\n') {
            while (isBlank(*p))
                p++;
            if (*p == '\0' || *p == '\n') break;
            // Counting goes on past three, so that a line with extra columns is rejected below
            // instead of being cut short.
            if (count < 3) words[count] = p;
            count++;
            while (*p != '\0' && *p != '\n' && !isBlank(*p))
                p++;
        }
        if (count != 3) {
            // An empty line also ends up here with count 0. p then already sits on the line end,
            // so the message shows the text from there to the NUL.
            const char *first = count > 0 ? lineStart : p;
            while (isBlank(*first))
                first++;
            Debug(Debug::ERROR) << "Invalid prefilter input: cols = " << count << " wordCnt[0]: " << first << "\n";
            EXIT(EXIT_FAILURE);
        }
        hit_t hit;
        hit.targetId = static_cast<unsigned int>(strtoul(words[0], nullptr, 10));
        hit.score = static_cast<int>(strtol(words[1], nullptr, 10));
        hit.diagonal = static_cast<short>(strtol(words[2], nullptr, 10));
        hits.push_back(hit);
        // The last line may end at the NUL without a newline; p then stays on the NUL and the
        // outer loop ends.
        if (*p == '\n') p++;
    }
}
} // namespace

void Prefiltering::mergeTargetSplits(const std::string &outDB, const std::string &outDBIndex,
                                     const std::vector<std::pair<std::string, std::string>> &fileNames, int threads) {
    // With one part there is nothing to interleave, so its database becomes the result as it is,
    // without parsing or sorting.
    if (fileNames.size() < 2) {
        DBReader<unsigned int>::moveDb(fileNames[0].first, outDB);
        Debug(Debug::INFO) << "No merging needed.\n";
        return;
    }
    Timer timer;
    Debug(Debug::INFO) << "Merging " << fileNames.size() << " target splits to " << FileUtil::baseName(outDB) << "\n";
    // The index of the first part supplies the entry count and the keys for all parts. That works
    // because runSplit writes an entry even for a query without hits and then puts the part in key
    // order, so entry b is the same query in each part.
    DBReader<unsigned int> first(fileNames[0].first.c_str(), fileNames[0].second.c_str(), 1,
                                 DBReader<unsigned int>::LoadIndexOnly);
    first.open(DBReader<unsigned int>::OrderNatural);
    const size_t entries = first.getSize();

    const size_t parts = fileNames.size();
    std::vector<FILE *> files(parts);
    std::vector<char *> data(parts);
    std::vector<size_t> sizes(parts);
    for (size_t i = 0; i < parts; i++) {
        files[i] = FileUtil::openFileOrDie(fileNames[i].first.c_str(), "r", true);
        data[i] = static_cast<char *>(FileUtil::mmapFile(files[i], &sizes[i]));
        // The advice is a hint for read-ahead, so a failure is logged and the merge goes on.
        if (sizes[i] > 0 && posix_madvise(data[i], sizes[i], POSIX_MADV_SEQUENTIAL) != 0) {
            Debug(Debug::ERROR) << "posix_madvise returned an error " << fileNames[i].first << "\n";
        }
    }
    Debug(Debug::INFO) << "Preparing offsets for merging: " << timer.lap() << "\n";

    DBWriter writer(outDB.c_str(), outDBIndex.c_str(), static_cast<unsigned int>(threads), 0, Dbtype::Prefilter);
    writer.open();
    Debug::Progress progress(entries);
    // One shared counter gives each thread a rising sequence of entry numbers. The forward walk
    // depends on this, since the offsets cannot move back.
    std::atomic<size_t> next(0);
#pragma omp parallel num_threads(threads)
    {
        const unsigned int thread = static_cast<unsigned int>(omp_get_thread_num());
        std::string buffer;
        buffer.reserve(1024);
        std::vector<hit_t> hits;
        hits.reserve(300);
        std::vector<size_t> offsets(parts, 0);
        size_t last = 0;
        char line[64];
        while (true) {
            const size_t b = next.fetch_add(1);
            if (b >= entries) {
                break;
            }
            progress.updateProgress();
            for (size_t i = 0; i < parts; i++) {
                // Skip forward over whole entries, counting their NULs.
                size_t pos = offsets[i];
                // A thread that handled entry 4 and now draws 7 skips 4, 5 and 6: its offset still
                // points at the start of 4, because parseEntry does not move it.
                for (size_t e = last; e < b; e++) {
                    while (pos < sizes[i] && data[i][pos] != '\0')
                        pos++;
                    pos++;
                }
                offsets[i] = pos;
                if (pos < sizes[i]) {
                    parseEntry(data[i] + pos, hits);
                }
            }
            last = b;
            // Hits arrive grouped by part. Their ids are comparable across parts because runSplit
            // has already replaced slice-local ids with database keys.
            std::sort(hits.begin(), hits.end(), hit_t::compareHitsByScoreAndId);
            for (const hit_t &hit : hits) {
                const size_t len = QueryMatcher::prefilterHitToBuffer(line, hit);
                buffer.append(line, len);
            }
            writer.writeData(buffer.c_str(), buffer.size(), first.getDbKey(b), thread);
            buffer.clear();
            hits.clear();
        }
    }
    writer.close(false, true);
    first.close();
    for (size_t i = 0; i < parts; i++) {
        // The parts are the source of the merge, so they are removed after the writer has closed
        // the result.
        DBReader<unsigned int>::removeDb(fileNames[i].first);
        FileUtil::munmapData(data[i], sizes[i]);
        if (fclose(files[i]) != 0) {
            // errno is saved first, since the output below may change it.
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot close file " << fileNames[i].first << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
    Debug(Debug::INFO) << "Time for merging target splits: " << timer.lap() << "\n";
}
