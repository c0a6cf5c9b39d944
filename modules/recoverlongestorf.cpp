// recoverlongestorf: for every contig that has ORFs in a result database but
// none with a hit, the key of its longest ORF, so that the per-contig
// taxonomy still sees one ORF of it. Output: a text file of ORF keys, one per
// line, in contig-key order.
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Orf.h"
#include "Parameters.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// Finds the contigs whose searched ORFs all came back without a hit and writes the key of the
// longest ORF of each. A first parallel pass over the ORF headers finds the longest ORF per
// contig; a second over the results collects which contigs were searched and which had a hit. Both
// passes gather per thread and merge under a critical section, and the merged data is read only
// after the parallel region has ended. The final loop runs on one thread.
struct Longest {
    unsigned int orfKey;
    size_t length;
};

// Longer wins; of equally long ORFs the smaller key, so the choice does not
// depend on the thread schedule.
void offer(std::unordered_map<unsigned int, Longest> &map, unsigned int contig, const Longest &orf) {
    // Serves both the per-thread maps and their merge: with lengths equal at 90, key 8 beats key
    // 12 whichever arrives first.
    auto it = map.find(contig);
    if (it == map.end()) {
        map.emplace(contig, orf);
    } else if (orf.length > it->second.length || (orf.length == it->second.length && orf.orfKey < it->second.orfKey)) {
        it->second = orf;
    }
}

// Both ends are inclusive and from may be the larger one, so 300 to 1 and 1 to 300 both give 300.
size_t orfLength(const Orf::SequenceLocation &location) {
    return (location.from > location.to ? location.from - location.to : location.to - location.from) + 1;
}

} // namespace

int recoverlongestorf(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    SequencePieces::Reader headers =
        SequencePieces::openReader(par.db1.headerPath, par.db1.headerIndexPath, par.threads,
                                   DBReader<unsigned int>::LoadData, DBReader<unsigned int>::OrderByOffset);
    SequencePieces::Reader results =
        SequencePieces::openReader(par.db2.path, par.db2.indexPath, par.threads, DBReader<unsigned int>::LoadData,
                                   DBReader<unsigned int>::OrderByOffset);
    const std::string &output = par.db3.path;
    const std::string outputIndex = output + ".index";
    DBWriter writer(output.c_str(), outputIndex.c_str(), 1, DBWriter::ModeFlat, Dbtype::Omit);
    writer.open();

    std::unordered_map<unsigned int, Longest> longest;
    Debug::Progress orfProgress(headers->getSize());
#pragma omp parallel num_threads(par.threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        // Filled without locking; only the merge below touches the shared map.
        std::unordered_map<unsigned int, Longest> local;
#pragma omp for schedule(dynamic, 100)
        for (size_t id = 0; id < headers->getSize(); ++id) {
            orfProgress.updateProgress();
            const Orf::SequenceLocation location = Orf::parseOrfHeader(headers->getData(id, static_cast<int>(thread)));
            offer(local, location.id, Longest{headers->getDbKey(id), orfLength(location)});
        }
#pragma omp critical
        for (const auto &entry : local) {
            offer(longest, entry.first, entry.second);
        }
    }

    // Ordered sets, because the iteration over searched gives the output its contig-key order.
    std::set<unsigned int> withHits;
    std::set<unsigned int> searched;
    Debug::Progress resultProgress(results->getSize());
#pragma omp parallel num_threads(par.threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        std::set<unsigned int> localHits;
        std::set<unsigned int> localSearched;
#pragma omp for schedule(dynamic, 5)
        for (size_t id = 0; id < results->getSize(); ++id) {
            resultProgress.updateProgress();
            const unsigned int orfKey = results->getDbKey(id);
            const size_t headerId = headers->getId(orfKey);
            const unsigned int contig = Orf::parseOrfHeader(headers->getData(headerId, static_cast<int>(thread))).id;
            // An entry of length 0 or 1 counts as no hit. The contig is marked searched either
            // way, so one ORF with a hit is enough to exclude it later.
            if (results->getEntryLen(id) > 1) {
                localHits.insert(contig);
            }
            localSearched.insert(contig);
        }
#pragma omp critical
        {
            withHits.insert(localHits.begin(), localHits.end());
            searched.insert(localSearched.begin(), localSearched.end());
        }
    }

    // Contigs without any entry in the result database are not in searched and get no line.
    for (unsigned int contig : searched) {
        if (withHits.count(contig) != 0) {
            continue;
        }
        auto it = longest.find(contig);
        // The same headers supplied both the contigs in searched and the map, so a missing one
        // means inconsistent data.
        if (it == longest.end()) {
            Debug(Debug::ERROR) << "Missing contig " << contig << "\n";
            EXIT(EXIT_FAILURE);
        }
        const std::string line = std::to_string(it->second.orfKey) + "\n";
        writer.writeData(line.c_str(), line.size(), 0, 0, false, false);
    }
    writer.close(false, true);
    results->close();
    headers->close();
    return EXIT_SUCCESS;
}
