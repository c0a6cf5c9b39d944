// pairaln: prepares the hits of the chains of one complex (the query
// sequences of one input file) for paired alignments: per chain only its best
// hit per species (the target's taxon), and every chain's hits written in the
// same order of species, so that line n of every chain belongs to one
// species. Species hit by too few chains are left out; with dummy lines a
// chain without a hit in a kept species gets a placeholder line there.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "MappingReader.h"
#include "Matcher.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace {
// The taxon rides in dbOrfStartPos while a chain is processed; ORF columns
// are never written.
bool compareByTaxId(const Matcher::result_t &a, const Matcher::result_t &b) {
    return a.dbOrfStartPos < b.dbOrfStartPos;
}

struct PairRun {
    DBReader<unsigned int> *alignments;
    const MappingReader *mapping;
    int pairingMode;
    bool dummies;
};

// Hits of one chain sorted by taxon (best first within a taxon).
void readChain(const PairRun &run, unsigned int key, int thread, std::vector<Matcher::result_t> &hits) {
    hits.clear();
    const size_t id = run.alignments->getId(key);
    if (id == UINT_MAX) {
        return;
    }
    Matcher::readAlignmentResults(hits, run.alignments->getData(id, thread), true);
    for (Matcher::result_t &h : hits) {
        h.dbOrfStartPos = static_cast<int>(run.mapping->lookup(h.dbKey));
    }
    std::stable_sort(hits.begin(), hits.end(), compareByTaxId);
}

void pairComplex(const PairRun &run, const std::vector<unsigned int> &chains, int thread,
                 std::vector<Matcher::result_t> &hits, std::string &text, std::string &line, DBWriter &writer) {
    std::unordered_map<unsigned int, unsigned int> chainsPerTaxon;
    unsigned int smallestTarget = UINT_MAX;
    bool backtraces = false;
    for (unsigned int key : chains) {
        readChain(run, key, thread, hits);
        for (size_t i = 0; i < hits.size(); ++i) {
            smallestTarget = std::min(smallestTarget, hits[i].dbKey);
            if (i == 0 || hits[i].dbOrfStartPos != hits[i - 1].dbOrfStartPos) {
                chainsPerTaxon[static_cast<unsigned int>(hits[i].dbOrfStartPos)]++;
            }
        }
        if (!hits.empty()) {
            backtraces = !hits.back().backtrace.empty();
        }
    }
    const unsigned int needed = run.pairingMode == 0 ? 2 : static_cast<unsigned int>(chains.size());
    std::vector<unsigned int> taxa;
    for (const auto &t : chainsPerTaxon) {
        if (t.second >= needed && t.first != UINT_MAX) {
            taxa.push_back(t.first);
        }
    }
    std::sort(taxa.begin(), taxa.end());
    const Matcher::result_t dummy(smallestTarget, 1, 0.0f, 0.0f, 1.0f, 0.0, 0, -1, 0, 0, -1, 0, 0, "1M");
    for (unsigned int key : chains) {
        readChain(run, key, thread, hits);
        text.clear();
        size_t at = 0;
        for (unsigned int taxon : taxa) {
            size_t found = at;
            while (found < hits.size() && static_cast<unsigned int>(hits[found].dbOrfStartPos) != taxon) {
                ++found;
            }
            const Matcher::result_t *r = nullptr;
            if (found < hits.size()) {
                r = &hits[found];
                at = found + 1;
            } else if (run.dummies) {
                r = &dummy;
            }
            if (r != nullptr) {
                line.resize(256 + r->backtrace.size());
                text.append(line.data(), Matcher::resultToBuffer(&line[0], *r, backtraces, false, false));
            }
        }
        writer.writeData(text.data(), text.size(), key, static_cast<unsigned int>(thread));
    }
}
} // namespace

int pairaln(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> queries(par.db1.path.c_str(), par.db1.indexPath.c_str(), 1,
                                   DBReader<unsigned int>::LoadLookupByName);
    queries.open(DBReader<unsigned int>::OrderNatural);
    unsigned int files = 0;
    for (size_t i = 0; i < queries.getLookupSize(); ++i) {
        files = std::max(files, queries.getLookupFileNumber(i) + 1);
    }
    std::vector<std::vector<unsigned int>> complexes(files);
    for (size_t i = 0; i < queries.getLookupSize(); ++i) {
        complexes[queries.getLookupFileNumber(i)].push_back(queries.getLookupKey(i));
    }
    const MappingReader mapping(PrefilteringIndexReader::dbPathWithoutIndex(par.db2.path), true);
    DBReader<unsigned int> alignments(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                      DBReader<unsigned int>::LoadData);
    alignments.open(DBReader<unsigned int>::OrderNatural);
    DBWriter writer(par.db4.path.c_str(), par.db4.indexPath.c_str(), static_cast<unsigned int>(par.threads),
                    static_cast<size_t>(par.compressed), alignments.getDbtype());
    writer.open();
    const PairRun run{&alignments, &mapping, par.pairingMode, par.pairingDummyMode == 1};
    Debug::Progress progress(complexes.size());
    struct Scratch {
        std::vector<Matcher::result_t> hits;
        std::string text;
        std::string line;
        Scratch() {
            hits.reserve(100000);
            text.reserve(100000);
        }
    };
    ParallelEntries::run(
        par.threads, 0, complexes.size(), progress, ParallelEntries::Schedule::Dynamic, 1,
        [](unsigned int) { return Scratch(); },
        [&](Scratch &s, size_t c, unsigned int thread) {
            pairComplex(run, complexes[c], static_cast<int>(thread), s.hits, s.text, s.line, writer);
        });
    writer.close(false, true);
    alignments.close();
    queries.close();
    return EXIT_SUCCESS;
}
