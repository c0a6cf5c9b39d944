// result2flat: writes a result database as one FASTA-like text file, a
// ">name" line per entry followed by the entry's lines. With
// --use-fasta-header the query is named by its whole header, and in results
// whose lines start with a target key that key becomes the target's accession.
#include "Command.h"
#include "DBReader.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "FlatOutputFile.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "Util.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct FlatOutput {
    FILE *file;
    std::string path;
    std::string buffer;

    void flush() {
        if (!buffer.empty() && fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) {
            Debug(Debug::ERROR) << "Cannot write to file " << path << ": " << strerror(errno) << "\n";
            EXIT(EXIT_FAILURE);
        }
        buffer.clear();
    }
};

// The header line without its line feed.
size_t headerLineLength(const char *header) {
    const char *end = strchr(header, '\n');
    return end == nullptr ? strlen(header) : static_cast<size_t>(end - header);
}

void appendLine(const char *line, const char *lineEnd, DBReader<unsigned int> &targetHeaders, unsigned int thread,
                std::string &out) {
    const char *first = line;
    while (first < lineEnd && (*first == ' ' || *first == '\t')) {
        ++first;
    }
    const char *firstEnd = first;
    while (firstEnd < lineEnd && *firstEnd != ' ' && *firstEnd != '\t' && *firstEnd != '\n') {
        ++firstEnd;
    }
    const char *targetHeader = nullptr;
    if (firstEnd > first) {
        unsigned int key = 0;
        for (const char *p = first; p < firstEnd && *p >= '0' && *p <= '9'; ++p) {
            key = key * 10 + static_cast<unsigned int>(*p - '0');
        }
        targetHeader = targetHeaders.getDataByDBKey(key, thread);
    }
    if (targetHeader != nullptr) {
        out.append(Util::parseFastaHeader(targetHeader));
        out.append(firstEnd, lineEnd);
    } else {
        out.append(line, lineEnd);
    }
    if (out.back() != '\n') {
        out.push_back('\n');
    }
}

struct FlatFormat {
    DBReader<unsigned int> &queryHeaders;
    DBReader<unsigned int> &targetHeaders;
    DBReader<unsigned int> &results;
    bool keyedLines;
    bool useFastaHeader;

    // Appends entry i: its name line, then its lines, each ending in a line feed.
    void append(size_t i, unsigned int thread, std::string &out) const {
        out.push_back('>');
        // A key without a header entry gets an empty name.
        const char *header = queryHeaders.getDataByDBKey(results.getDbKey(i), thread);
        if (header != nullptr) {
            if (useFastaHeader) {
                out.append(header, headerLineLength(header));
                out.push_back(' ');
            } else {
                out.append(Util::parseFastaHeader(header));
            }
        }
        out.push_back('\n');
        const char *data = results.getData(i, thread);
        const char *end = data + strlen(data);
        if (!(keyedLines && useFastaHeader)) {
            // Lines are copied as they stand: one copy of the whole entry.
            out.append(data, end);
            if (end > data && end[-1] != '\n') {
                out.push_back('\n');
            }
            return;
        }
        for (const char *line = data; line < end;) {
            const char *feed = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(end - line)));
            const char *lineEnd = feed == nullptr ? end : feed + 1;
            appendLine(line, lineEnd, targetHeaders, thread, out);
            line = lineEnd;
        }
    }
};

// Entries per batch: the formatted text and the read pages of one batch are
// held at a time, and each thread formats blocks of BLOCK entries into its
// own text.
const size_t BATCH = 1u << 16;
const size_t BLOCK = 256;
} // namespace

int result2flat(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    DBReader<unsigned int> queryHeaders(par.db1.headerPath.c_str(), par.db1.headerIndexPath.c_str(), par.threads,
                                        DBReader<unsigned int>::LoadData);
    queryHeaders.open(DBReader<unsigned int>::OrderNatural);
    DBReader<unsigned int> targetHeaders(par.db2.headerPath.c_str(), par.db2.headerIndexPath.c_str(), par.threads,
                                         DBReader<unsigned int>::LoadData);
    targetHeaders.open(DBReader<unsigned int>::OrderNatural);
    DBReader<unsigned int> results(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                   DBReader<unsigned int>::LoadData);
    results.open(DBReader<unsigned int>::OrderByOffset);
    const std::vector<int> &keyed = DbValidator::resultDb;
    const bool keyedLines =
        std::find(keyed.begin(), keyed.end(), Dbtype::base(results.getDbtype())) != keyed.end();

    FlatOutputFile output(par.db4.path);
    FlatOutput out{output.open(), par.db4.path, std::string()};
    const FlatFormat format{queryHeaders, targetHeaders, results, keyedLines, par.useFastaHeader != 0};
    const size_t count = results.getSize();
    std::vector<std::string> blocks(BATCH / BLOCK);
    for (size_t batch = 0; batch < count; batch += BATCH) {
        const size_t batchEnd = std::min(count, batch + BATCH);
        const size_t blockCount = (batchEnd - batch + BLOCK - 1) / BLOCK;
#pragma omp parallel for schedule(dynamic, 1) num_threads(par.threads)
        for (size_t b = 0; b < blockCount; ++b) {
            const unsigned int thread = ParallelEntries::threadId();
            std::string &text = blocks[b];
            text.clear();
            const size_t from = batch + b * BLOCK;
            const size_t to = std::min(batchEnd, from + BLOCK);
            for (size_t i = from; i < to; ++i) {
                format.append(i, thread, text);
            }
        }
        // Written in entry order, whatever thread formatted a block.
        for (size_t b = 0; b < blockCount; ++b) {
            out.buffer.swap(blocks[b]);
            out.flush();
            out.buffer.swap(blocks[b]);
        }
        // Streamed: the pages a batch read are dropped from the mappings, so
        // memory follows one batch instead of the whole database.
        results.remapData();
        queryHeaders.remapData();
        targetHeaders.remapData();
    }
    out.flush();
    output.close(out.file);
    results.close();
    targetHeaders.close();
    queryHeaders.close();
    return EXIT_SUCCESS;
}
