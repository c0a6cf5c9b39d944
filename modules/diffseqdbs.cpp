// diffseqdbs: compares an old and a new version of a sequence database by
// their headers (or accessions) and writes the keys of removed sequences,
// the (old, new) key pairs of kept ones and the keys of new ones. The
// clustering update starts from these lists.
#include "Command.h"
#include "DBReader.h"
#include "Debug.h"
#include "FileUtil.h"
#include "FlatOutputFile.h"
#include "Parameters.h"
#include "Util.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
typedef std::pair<std::string, unsigned int> Pair;

bool compareFirstEntry(const Pair &a, const Pair &b) {
    return a.first < b.first;
}

std::vector<Pair> identifiers(DBReader<unsigned int> &headers, bool useSeqId) {
    std::vector<Pair> pairs(headers.getSize());
#pragma omp parallel for schedule(dynamic, 10)
    for (size_t j = 0; j < headers.getSize(); ++j) {
        unsigned int thread = 0;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
        const char *header = headers.getData(j, thread);
        pairs[j].first = useSeqId ? Util::parseFastaHeader(header) : Util::removeWhiteSpace(header);
        pairs[j].second = headers.getDbKey(j);
    }
    return pairs;
}

// A failed write leaves the stream's error set, which closing reports.
void writeLine(FILE *file, const std::string &line) {
    fputs(line.c_str(), file);
}
} // namespace

int diffseqdbs(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    DBReader<unsigned int> oldHeaders(par.db1.headerPath.c_str(), par.db1.headerIndexPath.c_str(), par.threads,
                                      DBReader<unsigned int>::LoadData);
    oldHeaders.open(DBReader<unsigned int>::OrderNatural);
    DBReader<unsigned int> newHeaders(par.db2.headerPath.c_str(), par.db2.headerIndexPath.c_str(), par.threads,
                                      DBReader<unsigned int>::LoadData);
    newHeaders.open(DBReader<unsigned int>::OrderNatural);
    FlatOutputFile removedOutput(par.db3.path);
    FlatOutputFile keptOutput(par.db4.path);
    FlatOutputFile addedOutput(par.db5.path);
    FILE *removed = removedOutput.open();
    FILE *kept = keptOutput.open();
    FILE *added = addedOutput.open();

    const std::vector<Pair> oldPairs = identifiers(oldHeaders, par.useSeqId);
    std::vector<Pair> newPairs = identifiers(newHeaders, par.useSeqId);
    std::stable_sort(newPairs.begin(), newPairs.end(), compareFirstEntry);

    // Each new pair is matched by at most one old pair: with duplicate old
    // identifiers the first one in key order wins, so no two threads write
    // the same new pair.
    std::vector<size_t> order(oldPairs.size());
    for (size_t j = 0; j < order.size(); ++j) {
        order[j] = j;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return oldPairs[a].first < oldPairs[b].first; });
    std::vector<char> firstOfItsName(oldPairs.size(), 0);
    for (size_t k = 0; k < order.size(); ++k) {
        firstOfItsName[order[k]] = k == 0 || oldPairs[order[k]].first != oldPairs[order[k - 1]].first;
    }
    std::vector<char> isRemoved(oldPairs.size(), 0);
    std::vector<size_t> partner(newPairs.size(), SIZE_MAX);
#pragma omp parallel for schedule(dynamic, 10)
    for (size_t j = 0; j < oldPairs.size(); ++j) {
        std::vector<Pair>::const_iterator it =
            std::lower_bound(newPairs.begin(), newPairs.end(), oldPairs[j], compareFirstEntry);
        if (it == newPairs.end() || it->first != oldPairs[j].first) {
            isRemoved[j] = 1;
            continue;
        }
        if (firstOfItsName[j]) {
            partner[it - newPairs.begin()] = j;
        }
    }
    for (size_t j = 0; j < oldPairs.size(); ++j) {
        if (isRemoved[j]) {
            writeLine(removed, std::to_string(oldPairs[j].second) + "\n");
        }
    }
    for (size_t i = 0; i < newPairs.size(); ++i) {
        if (partner[i] != SIZE_MAX) {
            writeLine(kept,
                      std::to_string(oldPairs[partner[i]].second) + "\t" + std::to_string(newPairs[i].second) + "\n");
        } else {
            writeLine(added, std::to_string(newPairs[i].second) + "\n");
        }
    }
    // All three are whole before any of them replaces an older one, and
    // they are put in place as one set.
    FileUtil::closeFlatOutputOrDie(removed, par.db3.path.c_str());
    FileUtil::closeFlatOutputOrDie(kept, par.db4.path.c_str());
    FileUtil::closeFlatOutputOrDie(added, par.db5.path.c_str());
    FlatOutputFile::placeTogether({&removedOutput, &keptOutput, &addedOutput});
    newHeaders.close();
    oldHeaders.close();
    return EXIT_SUCCESS;
}
