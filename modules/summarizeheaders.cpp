// summarizeheaders: one summary line per result entry (in practice a cluster:
// representative first, then members) from the FASTA headers of the
// sequences it names, condensed by a header summariser.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "UniprotHeaderSummarizer.h"
#include "result/ResultLines.h"

#include <cstdlib>
#include <memory>

namespace {
// Turns the configured header type into a summarizer and runs it over the headers gathered for
// each result entry. The first line of an entry is looked up in the query headers and later ones
// in the target headers. The headers found go to the summarizer in line order, and its text is
// written behind a prefix and the first line. One summarizer serves all threads, while each thread
// has its own header list.
std::unique_ptr<HeaderSummarizer> makeSummarizer(int type) {
    if (type == 1) {
        return std::unique_ptr<HeaderSummarizer>(new UniprotHeaderSummarizer());
    }
    if (type == 2) {
        return std::unique_ptr<HeaderSummarizer>(new OstrelleHeaderSummarizer());
    }
    // Any other type yields null, which the caller turns into a failed exit.
    return nullptr;
}

// Opens any database by path, the result database included. The caller owns the returned reader
// and wraps it in a unique_ptr.
DBReader<unsigned int> *openHeaders(const std::string &path, const std::string &index, int threads) {
    DBReader<unsigned int> *r =
        new DBReader<unsigned int>(path.c_str(), index.c_str(), threads, DBReader<unsigned int>::LoadData);
    r->open(DBReader<unsigned int>::OrderNatural);
    return r;
}
} // namespace

int summarizeheaders(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    // Refused before any output file exists.
    std::unique_ptr<HeaderSummarizer> summarizer = makeSummarizer(par.headerType);
    if (!summarizer) {
        Debug(Debug::ERROR) << "Header type is not supported\n";
        return EXIT_FAILURE;
    }
    // The command takes sequence databases; their header companions hold the headers.
    std::unique_ptr<DBReader<unsigned int>> queries(
        openHeaders(par.db1.headerPath, par.db1.headerIndexPath, par.threads));
    std::unique_ptr<DBReader<unsigned int>> targets(
        openHeaders(par.db2.headerPath, par.db2.headerIndexPath, par.threads));
    std::unique_ptr<DBReader<unsigned int>> results(openHeaders(par.db3.path, par.db3.indexPath, par.threads));
    DBWriter writer(par.db4.path.c_str(), par.db4.indexPath.c_str(), static_cast<unsigned int>(par.threads),
                    static_cast<size_t>(par.compressed), Dbtype::Generic);
    writer.open();
    Debug::Progress progress(results->getSize());
    ParallelEntries::run(
        par.threads, 0, results->getSize(), progress, ParallelEntries::Schedule::Dynamic, 100,
        [](unsigned int) { return std::vector<std::string>(); },
        [&](std::vector<std::string> &headers, size_t i, unsigned int thread) {
            // The list is reused by the thread, so headers of its previous entry have to go first.
            headers.clear();
            std::string representative;
            size_t j = 0;
            // j counts lines, not headers found: if the first line has no header, the second is
            // still looked up among the targets.
            for (const char *line = ResultEntry::read(*results, i, static_cast<int>(thread)); *line != '\0'; ++j) {
                const char *next = ResultLines::lineEnd(line);
                // Parsing stops at the first character that is not a digit, so further columns do
                // not disturb the key.
                const unsigned int key = static_cast<unsigned int>(strtoul(line, nullptr, 10));
                DBReader<unsigned int> &source = j == 0 ? *queries : *targets;
                if (j == 0) {
                    // Keeps the whole first line, not just its key. The newline is cut only if
                    // present, since a last line without one would otherwise lose its final
                    // character.
                    representative.assign(line, next[-1] == '\n' ? next - 1 : next);
                }
                const char *header = source.getDataByDBKey(key, static_cast<int>(thread));
                if (header != nullptr) {
                    headers.emplace_back(header);
                } else {
                    Debug(Debug::WARNING) << "Sequence " << key << " has no header, it is left out of the summary of "
                                          << results->getDbKey(i) << ".\n";
                }
                line = next;
            }
            std::string out = par.summaryPrefix + "-" + representative + "|" + summarizer->summarize(headers);
            writer.writeData(out.data(), out.size(), results->getDbKey(i), thread);
        });
    writer.close(false, true);
    results->close();
    targets->close();
    queries->close();
    return EXIT_SUCCESS;
}
