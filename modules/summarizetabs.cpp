// summarizetabs: a non-redundant domain annotation per query from BLAST-tab
// search results: hits taken by increasing e-value, kept when they pass the
// e-value and target-coverage thresholds and do not overlap the query region
// of a hit kept before. Lengths come from a two-column length file.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "QuelmoMPI.h"
#include "Util.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {
// Builds the annotation in three steps for each query. readLength loads all lengths once,
// getEntries parses an entry's lines into Domain records sorted by e-value, and mapDomains walks
// them in that order and keeps those that pass. The sort has to come first, because a kept hit
// blocks query positions for the hits after it. The length table is shared by all threads and only
// read once they run.
struct Domain {
    std::string query;
    unsigned int qStart, qEnd, qLength;
    std::string target;
    unsigned int tStart, tEnd, tLength;
    double evalue;
    // Compares the e-value alone, so hits with equal e-values count as equivalent and a stable
    // sort leaves them in line order.
    bool operator<(const Domain &o) const { return evalue < o.evalue; }
};

// Keyed by text because it answers for both sides: the query's database key in decimal and the
// target name from the second column.
typedef std::map<std::string, unsigned int> Lengths;

Lengths readLength(const std::string &file) {
    std::ifstream in(file);
    if (!in) {
        Debug(Debug::ERROR) << "File " << file << " not found!\n";
        EXIT(EXIT_FAILURE);
    }
    Lengths lengths;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = Util::split(line, "\t");
        if (fields.size() >= 2) {
            // emplace keeps the first length of a name: after 7 with 100, a later line giving 7
            // with 200 changes nothing.
            lengths.emplace(fields[0], static_cast<unsigned int>(strtoul(fields[1].c_str(), nullptr, 10)));
        }
    }
    return lengths;
}

// Turns a position counted from 1 into one counted from 0, so 1 becomes 0. A field of 0 or without
// a number wraps to 4294967295, which the range checks in mapDomains reject for any shorter
// sequence.
unsigned int position(const std::string &field) {
    return static_cast<unsigned int>(strtoul(field.c_str(), nullptr, 10)) - 1;
}

std::vector<Domain> getEntries(unsigned int key, const char *data, size_t length, const Lengths &lengths) {
    // The query name is the entry's key; the first column of the lines is not read.
    const std::string query = std::to_string(key);
    std::vector<Domain> hits;
    std::istringstream lines(std::string(data, length));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        const std::vector<std::string> f = Util::split(line, "\t");
        // The e-value in f[10] is the highest column used, hence 11.
        if (f.size() < 11) {
            Debug(Debug::WARNING) << "Line with " << f.size() << " columns in entry " << key
                                  << ", 11 are needed! Skipping line.\n";
            continue;
        }
        auto q = lengths.find(query);
        if (q == lengths.end()) {
            Debug(Debug::WARNING) << "Missing query length! Skipping line.\n";
            continue;
        }
        auto t = lengths.find(f[1]);
        if (t == lengths.end()) {
            Debug(Debug::WARNING) << "Missing target length! Skipping line.\n";
            continue;
        }
        hits.push_back(Domain{query, position(f[6]), position(f[7]), q->second, f[1], position(f[8]), position(f[9]),
                              t->second, strtod(f[10].c_str(), nullptr)});
    }
    // Stable, so that equal e-values are resolved by line order and the selection is the same on
    // each run.
    std::stable_sort(hits.begin(), hits.end());
    return hits;
}

std::vector<Domain> mapDomains(const std::vector<Domain> &hits, float overlap, float minCoverage,
                               double evalueThreshold) {
    std::vector<Domain> selected;
    if (hits.empty()) {
        return selected;
    }
    // One mark per query position. The first hit's length serves for all, as getEntries gives
    // every hit of an entry the same query length.
    std::vector<unsigned char> covered(hits[0].qLength, 0);
    for (const Domain &d : hits) {
        if (d.qStart > d.qLength || d.qEnd > d.qLength || d.qEnd > covered.size()) {
            Debug(Debug::WARNING) << "Query alignment start or end is greater than query length in set " << d.query
                                  << "! Skipping line.\n";
            continue;
        }
        // Has to come before the count below, because std::count over a reversed range would run
        // out of the vector.
        if (d.qStart > d.qEnd) {
            Debug(Debug::WARNING) << "Query alignment end is before its start in set " << d.query
                                  << "! Skipping line.\n";
            continue;
        }
        const size_t count = static_cast<size_t>(
            std::count(covered.begin() + d.qStart, covered.begin() + d.qEnd, static_cast<unsigned char>(1)));
        if (d.tStart > d.tEnd) {
            Debug(Debug::WARNING) << "Target alignment end is before its start in set " << d.query
                                  << "! Skipping line.\n";
            continue;
        }
        if (d.tEnd > d.tLength) {
            Debug(Debug::WARNING) << "Target alignment start or end is greater than target length in set " << d.query
                                  << "! Skipping line.\n";
            continue;
        }
        // The marks are counted over the range without its end position, while the span includes
        // it: a hit from 0 to 9 whose range is fully marked gives 9 / 10 = 0.9.
        const float fraction = static_cast<float>(count) / static_cast<float>(d.qEnd - d.qStart + 1);
        if (fraction > overlap) {
            continue;
        }
        const float coverage = static_cast<float>(d.tEnd - d.tStart + 1) / static_cast<float>(d.tLength);
        // Both limits are strict. A target span of 0 to 79 on a length of 160 gives 80 / 160 = 0.5
        // and is dropped when minCoverage is 0.5.
        if (!(coverage > minCoverage) || !(d.evalue < evalueThreshold)) {
            continue;
        }
        // Marked only once every test has passed, so a rejected hit never blocks a later one.
        std::fill(covered.begin() + d.qStart, covered.begin() + d.qEnd, static_cast<unsigned char>(1));
        selected.push_back(d);
    }
    return selected;
}
} // namespace

int summarizetabs(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    QuelmoMPI::init(argc, argv);
    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), static_cast<unsigned int>(par.threads),
                    static_cast<size_t>(par.compressed), Dbtype::Alignment);
    writer.open();
    // Loaded before the parallel run, so the threads can look lengths up without locking.
    const Lengths lengths = readLength(par.db2.path);
    Debug::Progress progress(reader.getSize());
    ParallelEntries::run(
        par.threads, 0, reader.getSize(), progress, ParallelEntries::Schedule::Dynamic, 100,
        [](unsigned int) { return 0; },
        [&](int &, size_t i, unsigned int thread) {
            const unsigned int key = reader.getDbKey(i);
            const size_t length = reader.getEntryLen(i);
            // Leaves out the closing NUL. The test for 0 keeps the unsigned subtraction from
            // wrapping to a huge length.
            const std::vector<Domain> hits =
                getEntries(key, reader.getData(i, static_cast<int>(thread)), length > 0 ? length - 1 : 0, lengths);
            if (hits.empty()) {
                Debug(Debug::WARNING) << "Can not map any entries for entry " << key << "!\n";
                // Returning here, as for an empty selection below, writes nothing, so the key gets
                // no entry in the output.
                return;
            }
            const std::vector<Domain> selected = mapDomains(hits, par.overlap, par.covThr, par.evalThr);
            if (selected.empty()) {
                Debug(Debug::WARNING) << "Can not map any domains for entry " << key << "!\n";
                return;
            }
            std::ostringstream out;
            for (const Domain &d : selected) {
                // Positions go out as stored, counted from 0: a start of 1 in the input is written
                // as 0.
                out << d.query << '\t' << d.target << '\t' << d.qStart << '\t' << d.qEnd << '\t' << d.qLength << '\t'
                    << d.tStart << '\t' << d.tEnd << '\t' << d.tLength << '\t' << d.evalue << '\n';
            }
            const std::string text = out.str();
            writer.writeData(text.data(), text.size(), key, thread);
        });
    writer.close(false, true);
    reader.close();
    return EXIT_SUCCESS;
}
