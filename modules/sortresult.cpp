// sortresult: rewrites every entry of a result database with its lines in the
// order the producing module writes them: prefilter hits by absolute score
// and key, alignment results by e-value, score, target length and key.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Matcher.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "QueryMatcher.h"
#include "result/ResultLines.h"
#include "ResultEntry.h"

#include <algorithm>

namespace {
// Each worker thread holds one set of these buffers and reuses it from entry to entry. For an
// entry, sortEntry parses the lines into the two vectors, sorts the one picked by the last line
// and appends its formatted lines to text. The worker callback then writes text under the entry's
// key and empties the buffers, which sortEntry relies on because it only appends to the vectors
// and to text.
struct SortScratch {
    std::vector<hit_t> hits;
    std::vector<Matcher::result_t> alignments;
    std::string line;
    std::string text;
};

// Sorts one entry; the kind of its last line decides what is written.
void sortEntry(const char *data, unsigned int entryKey, const char *dbName, SortScratch &s) {
    // An entry without lines leaves this false, so the alignment branch runs over an empty vector
    // and the entry is still written, with empty text.
    bool lastIsPrefilter = false;
    bool withBacktrace = false;
    for (const char *line = data; *line != '\0';) {
        const char *next = ResultLines::lineEnd(line);
        const size_t columns = ResultLines::countColumns(line, next);
        if (columns == 3) {
            s.hits.push_back(ResultLines::parsePrefilterHit(line, entryKey, dbName));
            lastIsPrefilter = true;
        } else if (columns >= 10) {
            // Sorting walks no backtrace: one counted in nucleotides against
            // an amino-acid side (--search-type 4) is kept as it is.
            s.alignments.push_back(ResultEntry::parseRecord(line, true, entryKey, dbName, ResultEntry::UnknownLength,
                                                            ResultEntry::UnknownLength,
                                                            ResultEntry::WrappedQuery | ResultEntry::NucleotideRuns));
            // The last alignment line decides for the whole entry: 11 columns turn the backtrace
            // column on, 10 turn it off.
            withBacktrace = columns > 10;
            lastIsPrefilter = false;
        } else {
            // Reached by lines of fewer than 3 columns and of 4 to 9; one such line ends the whole
            // run, not just its entry.
            Debug(Debug::ERROR) << "Invalid input result format (" << columns << " columns).\n";
            EXIT(EXIT_FAILURE);
        }
        line = next;
    }
    if (lastIsPrefilter) {
        std::sort(s.hits.begin(), s.hits.end(), hit_t::compareHitsByScoreAndId);
        for (const hit_t &h : s.hits) {
            ResultLines::appendPrefilterHit(s.text, h.targetId, h.score, h.diagonal);
        }
    } else {
        std::sort(s.alignments.begin(), s.alignments.end(), Matcher::compareHits);
        for (const Matcher::result_t &r : s.alignments) {
            // resultToBuffer writes through a raw pointer, so the room has to exist first: a
            // backtrace of 1000 characters gives 1256 bytes, 256 of them for the other columns.
            // The length appended is its return value, not the size of the buffer.
            s.line.resize(256 + r.backtrace.size());
            s.text.append(s.line.data(), Matcher::resultToBuffer(&s.line[0], r, withBacktrace, false, false));
        }
    }
}
} // namespace

int sortresult(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), static_cast<unsigned int>(par.threads),
                    static_cast<size_t>(par.compressed), reader.getDbtype());
    writer.open();
    Debug::Progress progress(reader.getSize());
    ParallelEntries::run(
        par.threads, 0, reader.getSize(), progress, ParallelEntries::Schedule::Dynamic, 5,
        [](unsigned int) {
            SortScratch s;
            s.hits.reserve(300);
            s.alignments.reserve(300);
            return s;
        },
        [&](SortScratch &s, size_t i, unsigned int thread) {
            sortEntry(ResultEntry::read(reader, i, static_cast<int>(thread)), reader.getDbKey(i), reader.getDataFileName(),
                      s);
            writer.writeData(s.text.data(), s.text.size(), reader.getDbKey(i), thread);
            // Emptied only after the write, which still reads from text.
            s.text.clear();
            s.hits.clear();
            s.alignments.clear();
        });
    writer.close(false, true);
    reader.close();
    return EXIT_SUCCESS;
}
