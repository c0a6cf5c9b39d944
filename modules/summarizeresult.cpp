// summarizeresult: reduces each alignment entry to hits whose query regions
// do not overlap (beyond --overlap): hits are taken in their stored order
// (e-value order from the aligner) and kept when their target coverage is
// high enough and their query region is not yet covered by kept hits.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "Matcher.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "QuelmoMPI.h"
#include "result/ResultLines.h"
#include "ResultEntry.h"

#include <algorithm>

namespace {
// Query positions covered by the hits kept so far for one query.
class Coverage {
  public:
    explicit Coverage(size_t capacity) : bits(capacity, 0), cleared(0) {}
    void startQuery() { cleared = 0; }
    // Makes positions [0, length) valid and clear for the current query.
    void cover(size_t length) {
        if (bits.size() < length) {
            bits.resize(length, 0);
        }
        if (cleared < length) {
            std::fill(bits.begin() + static_cast<long>(cleared), bits.begin() + static_cast<long>(length), 0);
            cleared = length;
        }
    }
    size_t count(int lo, int hi) const {
        return static_cast<size_t>(std::count(bits.begin() + lo, bits.begin() + hi, 1));
    }
    void mark(int lo, int hi) { std::fill(bits.begin() + lo, bits.begin() + hi, 1); }

  private:
    std::vector<unsigned char> bits;
    size_t cleared;
};

// Whether the hit is kept; marks its query span [lo, hi) when it is.
bool selectHit(const Matcher::result_t &r, const Parameters &par, Coverage &coverage) {
    // Positions of -1 (results with end positions only) lie outside the query too.
    if (r.qStartPos > r.qLen || r.qEndPos > r.qLen || r.qStartPos < 0 || r.qEndPos < 0) {
        Debug(Debug::WARNING) << "Query alignment start or end is greater than query length! Skipping line.\n";
        return false;
    }
    if (r.dbcov < par.covThr) {
        return false;
    }
    const int lo = std::min(r.qStartPos, r.qEndPos);
    const int hi = std::max(r.qStartPos, r.qEndPos);
    if (lo == hi) {
        return par.overlap >= 0;
    }
    coverage.cover(static_cast<size_t>(hi));
    const float span = static_cast<float>(hi - lo + 1);
    if (static_cast<float>(coverage.count(lo, hi)) / span > par.overlap) {
        return false;
    }
    coverage.mark(lo, hi);
    return true;
}
} // namespace

int summarizeresult(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    QuelmoMPI::init(argc, argv);
    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    const unsigned int workers =
        static_cast<unsigned int>(std::max<size_t>(1, std::min<size_t>(reader.getSize(), par.threads)));
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), workers, static_cast<size_t>(par.compressed),
                    Dbtype::Alignment);
    writer.open();
    Debug::Progress progress(reader.getSize());
    struct Scratch {
        Coverage coverage;
        std::string line;
    };
    ParallelEntries::run(
        static_cast<int>(workers), 0, reader.getSize(), progress, ParallelEntries::Schedule::Dynamic, 10,
        [&par](unsigned int) {
            return Scratch{Coverage(static_cast<size_t>(par.maxSeqLen) + 1), std::string()};
        },
        [&](Scratch &s, size_t i, unsigned int thread) {
            writer.writeStart(thread);
            s.coverage.startQuery();
            for (const char *data = ResultEntry::read(reader, i, static_cast<int>(thread)); *data != '\0';
                 data = ResultLines::lineEnd(data)) {
                const Matcher::result_t r = Matcher::parseAlignmentRecord(data, true);
                if (selectHit(r, par, s.coverage)) {
                    s.line.resize(256 + r.backtrace.size());
                    writer.writeAdd(s.line.data(),
                                    Matcher::resultToBuffer(&s.line[0], r, par.addBacktrace, false, false), thread);
                }
            }
            writer.writeEnd(reader.getDbKey(i), thread);
        });
    writer.close(false, true);
    reader.close();
    return EXIT_SUCCESS;
}
