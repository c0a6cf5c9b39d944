// result2flat: writes a result database as one FASTA-like text file, a
// ">name" line per entry followed by the entry's lines. With
// --use-fasta-header the query is named by its whole header, and in results
// whose lines start with a target key that key becomes the target's accession.
#include "Command.h"
#include "DBReader.h"
#include "Dbtype.h"
#include "Debug.h"
#include "Parameters.h"
#include "Util.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

void appendLine(const char *line, const char *lineEnd, bool keyed, bool useFastaHeader,
                DBReader<unsigned int> &targetHeaders, std::string &out) {
    const char *first = line;
    while (first < lineEnd && (*first == ' ' || *first == '\t')) {
        ++first;
    }
    const char *firstEnd = first;
    while (firstEnd < lineEnd && *firstEnd != ' ' && *firstEnd != '\t' && *firstEnd != '\n') {
        ++firstEnd;
    }
    const char *targetHeader = nullptr;
    if (keyed && useFastaHeader && firstEnd > first) {
        unsigned int key = 0;
        for (const char *p = first; p < firstEnd && *p >= '0' && *p <= '9'; ++p) {
            key = key * 10 + static_cast<unsigned int>(*p - '0');
        }
        targetHeader = targetHeaders.getDataByDBKey(key, 0);
    }
    if (targetHeader != nullptr) {
        out.append(Util::parseFastaHeader(targetHeader));
        out.append(firstEnd, lineEnd);
    } else {
        out.append(line, lineEnd);
    }
    if (out.empty() || out.back() != '\n') {
        out.push_back('\n');
    }
}
} // namespace

int result2flat(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    DBReader<unsigned int> queryHeaders(par.db1.headerPath.c_str(), par.db1.headerIndexPath.c_str(), 1,
                                        DBReader<unsigned int>::LoadData);
    queryHeaders.open(DBReader<unsigned int>::OrderNatural);
    queryHeaders.readMmapedDataInMemory();
    DBReader<unsigned int> targetHeaders(par.db2.headerPath.c_str(), par.db2.headerIndexPath.c_str(), 1,
                                         DBReader<unsigned int>::LoadData);
    targetHeaders.open(DBReader<unsigned int>::OrderNatural);
    targetHeaders.readMmapedDataInMemory();
    DBReader<unsigned int> results(par.db3.path.c_str(), par.db3.indexPath.c_str(), 1,
                                   DBReader<unsigned int>::LoadData);
    results.open(DBReader<unsigned int>::OrderByOffset);
    const std::vector<int> &keyed = DbValidator::resultDb;
    const bool keyedLines =
        std::find(keyed.begin(), keyed.end(), Dbtype::base(results.getDbtype())) != keyed.end();

    FlatOutput out{fopen(par.db4.path.c_str(), "w"), par.db4.path, std::string()};
    if (out.file == nullptr) {
        Debug(Debug::ERROR) << "Cannot open file " << par.db4.path << " for writing: " << strerror(errno) << "\n";
        EXIT(EXIT_FAILURE);
    }
    for (size_t i = 0; i < results.getSize(); ++i) {
        out.buffer.push_back('>');
        // A key without a header entry gets an empty name.
        const char *header = queryHeaders.getDataByDBKey(results.getDbKey(i), 0);
        if (header != nullptr) {
            if (par.useFastaHeader) {
                out.buffer.append(header, headerLineLength(header));
                out.buffer.push_back(' ');
            } else {
                out.buffer.append(Util::parseFastaHeader(header));
            }
        }
        out.buffer.push_back('\n');
        for (const char *line = results.getData(i, 0); *line != '\0';) {
            const char *lineEnd = line;
            while (*lineEnd != '\n' && *lineEnd != '\0') {
                ++lineEnd;
            }
            if (*lineEnd == '\n') {
                ++lineEnd;
            }
            appendLine(line, lineEnd, keyedLines, par.useFastaHeader, targetHeaders, out.buffer);
            line = lineEnd;
        }
        if (out.buffer.size() >= (1u << 20)) {
            out.flush();
        }
    }
    out.flush();
    if (fclose(out.file) != 0) {
        Debug(Debug::ERROR) << "Cannot close file " << par.db4.path << "\n";
        EXIT(EXIT_FAILURE);
    }
    results.close();
    targetHeaders.close();
    queryHeaders.close();
    return EXIT_SUCCESS;
}
