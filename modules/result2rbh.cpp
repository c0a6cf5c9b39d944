// result2rbh: the last step of the reciprocal-best-hit workflow. Each input
// entry is a merged, score-sorted result of A against B and B against A: its
// first scored line is A's best hit, and the lines right after it with the
// same score are B sequences whose best hit is A. Only those lines are kept.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "ModuleChecks.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "ResultEntry.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Second column as a signed decimal; false when the line has none or it does
// not start with a digit after an optional "-".
bool lineScore(const char *line, long &score) {
    const char *p = line;
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    while (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\0') {
        ++p;
    }
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    const bool negative = *p == '-';
    if (negative) {
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return false;
    }
    long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
    }
    score = negative ? -v : v;
    return true;
}

// The target key of a line (its first column).
std::string lineKey(const char *line) {
    const char *p = line;
    while (*p != '\t' && *p != ' ' && *p != '\n' && *p != '\0') {
        ++p;
    }
    return std::string(line, p);
}

void keepReciprocalLines(const char *data, std::string &out) {
    long reference = 0;
    // a pair of nucleotide sequences may have several alignments of one
    // score (two copies): the pair is written once
    std::vector<std::string> written;
    while (*data != '\0') {
        const char *end = data;
        while (*end != '\n' && *end != '\0') {
            ++end;
        }
        if (*end == '\n') {
            ++end;
        }
        long score = 0;
        const bool scored = lineScore(data, score);
        if (reference != 0) {
            if (!scored || score != reference) {
                return;
            }
            const std::string key = lineKey(data);
            if (std::find(written.begin(), written.end(), key) == written.end()) {
                written.push_back(key);
                out.append(data, end);
            }
        } else if (scored) {
            reference = score;
        }
        data = end;
    }
}
} // namespace

int result2rbh(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), static_cast<unsigned int>(par.threads),
                    static_cast<size_t>(par.compressed), reader.getDbtype());
    writer.open();
    Debug::Progress progress(reader.getSize());
    ParallelEntries::run(par.threads, 0, reader.getSize(), progress, ParallelEntries::Schedule::Dynamic, 1,
                         ModuleChecks::TextBuffer{100000}, [&](std::string &out, size_t i, unsigned int thread) {
                             keepReciprocalLines(ResultEntry::read(reader, i, static_cast<int>(thread)), out);
                             writer.writeData(out.data(), out.size(), reader.getDbKey(i), thread);
                             out.clear();
                         });
    writer.close(true, true);
    reader.close();
    return EXIT_SUCCESS;
}
