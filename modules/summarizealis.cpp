// summarizealis: one row per alignment entry: the number of hits, the
// fraction of the query they cover together (each position once), their
// summed spans relative to the query length, and their mean identity.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "Matcher.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "ResultEntry.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>

namespace {
// Spans count hi - lo positions. A query length of 0 gives coverages of 0.
void summarize(std::vector<Matcher::result_t> &hits, std::string &out) {
    // The loop below finds the covered positions in one sweep with a single running end, so it
    // depends on the hits coming in order of query position.
    std::stable_sort(hits.begin(), hits.end(), Matcher::compareHitByPos);
    // Lies below every valid position, so the first hit adds its full hi - lo, even when it starts
    // at 0.
    int coveredEnd = -1;
    float unique = 0.0f;
    float covered = 0.0f;
    float identity = 0.0f;
    for (const Matcher::result_t &h : hits) {
        const int lo = std::min(h.qStartPos, h.qEndPos);
        const int hi = std::max(h.qStartPos, h.qEndPos);
        // Adds only what reaches past the running end. Hits 10 to 50 and 30 to 80 add 40 and then
        // 80 - 50 = 30, so unique is 70 while covered is 40 + 50 = 90. A hit lying inside the
        // covered part adds 0.
        unique += static_cast<float>(std::max(coveredEnd, hi) - std::max(coveredEnd, lo));
        covered += static_cast<float>(hi - lo);
        identity += h.seqId;
        coveredEnd = std::max(coveredEnd, hi);
    }
    // The last hit stands for the entry, as its hits share one query. Both back() and the mean
    // below need at least one hit, which the caller checks.
    const float length = static_cast<float>(hits.back().qLen);
    const float uniqueCov = length > 0.0f ? unique / length : 0.0f;
    const float cov = length > 0.0f ? covered / length : 0.0f;
    fmt::format_to(std::back_inserter(out), "{}\t{:.3f}\t{:.3f}\t{:.3f}\n", hits.size(), uniqueCov, cov,
                   identity / static_cast<float>(hits.size()));
}
} // namespace

int summarizealis(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), static_cast<unsigned int>(par.threads),
                    static_cast<size_t>(par.compressed), Dbtype::Generic);
    writer.open();
    Debug::Progress progress(reader.getSize());
    struct Scratch {
        std::vector<Matcher::result_t> hits;
        std::string out;
        Scratch() {
            hits.reserve(300);
            out.reserve(1 << 20);
        }
    };
    ParallelEntries::run(
        par.threads, 0, reader.getSize(), progress, ParallelEntries::Schedule::Dynamic, 100,
        [](unsigned int) { return Scratch(); },
        [&](Scratch &s, size_t i, unsigned int thread) {
            Matcher::readAlignmentResults(s.hits, ResultEntry::read(reader, i, static_cast<int>(thread)));
            // An entry without hits skips summarize and is written with empty text, so its key
            // stays in the output.
            if (!s.hits.empty()) {
                summarize(s.hits, s.out);
            }
            writer.writeData(s.out.data(), s.out.size(), reader.getDbKey(i), thread);
            // The buffers belong to the thread and live on to its next entry, so hits left here
            // would count towards another query.
            s.hits.clear();
            s.out.clear();
        });
    writer.close(false, true);
    reader.close();
    return EXIT_SUCCESS;
}
