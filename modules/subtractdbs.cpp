// subtractdbs: drops from each left entry the lines whose target key the
// right entry of the same key also holds, counting only lines whose e-value
// reaches the threshold. The iterative profile search removes hits an
// earlier iteration already found with it.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "EntryLines.h"
#include "ModuleChecks.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "ResultEntry.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {
struct LineInfo {
    unsigned int key;
    double evalue;
};

// Key of the first column; e-value of the fourth column of an alignment line
// (10 columns or more), 0 for shorter lines.
LineInfo readLine(const char *line) {
    LineInfo info = {0, 0.0};
    ModuleChecks::leadingKey(ModuleChecks::firstField(line), info.key);
    const char *starts[255];
    if (EntryLines::columns(line, starts, 255) >= 10) {
        info.evalue = strtod(starts[3], nullptr);
    }
    return info;
}
// Marks the keys of the left lines that reach the threshold, clears those
// the right lines reach, and appends the left lines of marked keys.
void subtractEntry(const char *entry, const char *other, double threshold, std::string &text) {
    std::map<unsigned int, bool> keep;
    for (const char *line = entry; line != nullptr && *line != '\0'; line = EntryLines::nextLine(line)) {
        const LineInfo info = readLine(line);
        if (info.evalue <= threshold) {
            keep[info.key] = true;
        }
    }
    for (const char *line = other; line != nullptr && *line != '\0'; line = EntryLines::nextLine(line)) {
        const LineInfo info = readLine(line);
        if (info.evalue <= threshold) {
            keep[info.key] = false;
        }
    }
    for (const char *line = entry; line != nullptr && *line != '\0'; line = EntryLines::nextLine(line)) {
        const std::map<unsigned int, bool>::const_iterator it = keep.find(readLine(line).key);
        if (it != keep.end() && it->second) {
            const char *end = EntryLines::lineEnd(line);
            text.append(line, end - line).append(1, '\n');
        }
    }
}
} // namespace

int subtractdbs(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    par.eProfile = std::min(par.evalThr, par.eProfile);
    par.printParameters(command.name, argc, argv, *command.options);
    const double threshold = par.eProfile;

    DBReader<unsigned int> left(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                DBReader<unsigned int>::LoadData);
    left.open(DBReader<unsigned int>::OrderByOffset);
    DBReader<unsigned int> right(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                 DBReader<unsigned int>::LoadData);
    right.open(DBReader<unsigned int>::OrderNatural);
    Debug(Debug::INFO) << "Remove " << par.db2.path << " ids from " << par.db1.path << "\n";

    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads, par.compressed, left.getDbtype());
    writer.open();
    Debug::Progress progress(left.getSize());
    ParallelEntries::run(par.threads, 0, left.getSize(), progress, ParallelEntries::Schedule::Dynamic, 10,
                         ModuleChecks::TextBuffer{100000}, [&](std::string &text, size_t i, unsigned int thread) {
                             const unsigned int key = left.getDbKey(i);
                             subtractEntry(ResultEntry::read(left, i, thread), right.getDataByDBKey(key, thread),
                                           threshold, text);
                             writer.writeData(text.c_str(), text.size(), key, thread);
                             text.clear();
                         });
    writer.close(false, true);
    right.close();
    left.close();
    return EXIT_SUCCESS;
}
