// subtractdbs: drops from each left entry the lines whose target key the
// right entry of the same key also holds (on the same strand, for a
// bi-directional prefilter on the left), counting only lines whose e-value
// reaches the threshold. The iterative profile search removes hits an
// earlier iteration already found with it.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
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
    bool reverse;
    double evalue;
};

// Key of the first column; e-value of the fourth column of an alignment line
// (10 columns or more), 0 for shorter lines. With strands (a bi-directional
// prefilter on the left, which may hold a line per strand of one pair): a
// prefilter line is reverse when its score is negative, an alignment line
// when its target runs backwards (start above end).
LineInfo readLine(const char *line, bool strands) {
    LineInfo info = {0, false, 0.0};
    ModuleChecks::leadingKey(ModuleChecks::firstField(line), info.key);
    const char *starts[255];
    const size_t n = EntryLines::columns(line, starts, 255);
    if (n >= 10) {
        info.evalue = strtod(starts[3], nullptr);
        info.reverse = strands && strtol(starts[7], nullptr, 10) > strtol(starts[8], nullptr, 10);
    } else if (n >= 2) {
        info.reverse = strands && strtol(starts[1], nullptr, 10) < 0;
    }
    return info;
}
// Marks the (key, strand) pairs of the left lines that reach the threshold,
// clears those the right lines reach, and appends the left lines of marked
// pairs. Without strands every line counts as forward.
void subtractEntry(const char *entry, const char *other, double threshold, bool strands, std::string &text) {
    std::map<std::pair<unsigned int, bool>, bool> keep;
    for (const char *line = entry; line != nullptr && *line != '\0'; line = EntryLines::nextLine(line)) {
        const LineInfo info = readLine(line, strands);
        if (info.evalue <= threshold) {
            keep[{info.key, info.reverse}] = true;
        }
    }
    for (const char *line = other; line != nullptr && *line != '\0'; line = EntryLines::nextLine(line)) {
        const LineInfo info = readLine(line, strands);
        if (info.evalue <= threshold) {
            keep[{info.key, info.reverse}] = false;
        }
    }
    for (const char *line = entry; line != nullptr && *line != '\0'; line = EntryLines::nextLine(line)) {
        const LineInfo info = readLine(line, strands);
        const auto it = keep.find({info.key, info.reverse});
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
    // a nucleotide pair's strands are apart: the right entry removes only
    // the strand it holds (the linear search's ungapped step)
    const bool strands = Dbtype::base(left.getDbtype()) == Dbtype::BiDirectionalPrefilter;
    Debug(Debug::INFO) << "Remove " << par.db2.path << " ids from " << par.db1.path << "\n";

    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads, par.compressed, left.getDbtype());
    writer.open();
    Debug::Progress progress(left.getSize());
    ParallelEntries::run(par.threads, 0, left.getSize(), progress, ParallelEntries::Schedule::Dynamic, 10,
                         ModuleChecks::TextBuffer{100000}, [&](std::string &text, size_t i, unsigned int thread) {
                             const unsigned int key = left.getDbKey(i);
                             subtractEntry(ResultEntry::read(left, i, thread), right.getDataByDBKey(key, thread),
                                           threshold, strands, text);
                             writer.writeData(text.c_str(), text.size(), key, thread);
                             text.clear();
                         });
    writer.close(false, true);
    right.close();
    left.close();
    return EXIT_SUCCESS;
}
