// Grouping of hits by target set and the two set-level statistics.
#include "result/SetAggregation.h"

#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "Util.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
// The caller owns the returned reader and must hand it to closeMapping. The suffix is added to the
// database name, and ".index" to the result.
DBReader<unsigned int> *openMapping(const std::string &db, const char *suffix, unsigned int threads) {
    const std::string name = db + suffix;
    DBReader<unsigned int> *r = new DBReader<unsigned int>(name.c_str(), (name + ".index").c_str(),
                                                           static_cast<int>(threads), DBReader<unsigned int>::LoadData);
    r->open(DBReader<unsigned int>::OrderNatural);
    return r;
}

void closeMapping(DBReader<unsigned int> *r) {
    r->close();
    delete r;
}

// Three decimals and an exponent: 0.00123 becomes 1.230E-03.
std::string scientific(double v) {
    return fmt::format("{:.3E}", v);
}
} // namespace

// The mapping is opened with the threads argument; the member of that name is initialised only
// after targetSetReader.
Aggregation::Aggregation(const std::string &targetSetDb, const std::string &resultDb, const std::string &outputDb,
                         unsigned int threads, unsigned int compressed)
    : resultDbName(resultDb), outputDbName(outputDb),
      targetSetReader(openMapping(targetSetDb, "_member_to_set", threads)), threads(threads), compressed(compressed) {}

Aggregation::~Aggregation() {
    closeMapping(targetSetReader);
}

// A missing key leaves value as it was, which querySetSize relies on. An entry that does not start
// with a digit yields 0 and true.
bool Aggregation::readNumber(DBReader<unsigned int> &reader, unsigned int key, unsigned int thread,
                             unsigned long &value) {
    const size_t id = reader.getId(key);
    if (id == UINT_MAX) {
        return false;
    }
    value = 0;
    for (const char *p = reader.getData(id, static_cast<int>(thread)); *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<unsigned long>(*p - '0');
    }
    return true;
}

// Splits an entry into lines and files their columns under the target's set. The map yields sets
// in ascending key order, and the hits of a set keep their order in the entry.
void Aggregation::buildMap(const char *data, unsigned int thread, std::map<unsigned int, std::vector<Fields>> &bySet) {
    while (*data != '\0') {
        const char *end = data;
        while (*end != '\n' && *end != '\0') {
            ++end;
        }
        if (end > data) {
            Fields fields = Util::split(std::string(data, end), "\t");
            if (!fields.empty()) {
                unsigned int member = 0;
                for (const char *p = fields[0].c_str(); *p >= '0' && *p <= '9'; ++p) {
                    member = member * 10 + static_cast<unsigned int>(*p - '0');
                }
                unsigned long set = 0;
                // A target without a set cannot be grouped, so it ends the run instead of being
                // dropped.
                if (!readNumber(*targetSetReader, member, thread, set)) {
                    Debug(Debug::ERROR) << "Invalid target database key " << fields[0] << ".\n";
                    EXIT(EXIT_FAILURE);
                }
                bySet[static_cast<unsigned int>(set)].push_back(std::move(fields));
            }
        }
        data = *end == '\n' ? end + 1 : end;
    }
}

// Handles result entries in parallel: group the hits, prepare the subclass for the query set, then
// append one line per target set. The map and the buffer belong to one thread; the readers and the
// writer are shared and are told the thread number.
int Aggregation::run() {
    DBReader<unsigned int> results(resultDbName.c_str(), (resultDbName + ".index").c_str(), static_cast<int>(threads),
                                   DBReader<unsigned int>::LoadData);
    results.open(DBReader<unsigned int>::OrderByOffset);
    DBWriter writer(outputDbName.c_str(), (outputDbName + ".index").c_str(), threads, compressed, Dbtype::Alignment);
    writer.open();
    Debug::Progress progress(results.getSize());
#pragma omp parallel num_threads(threads)
    {
        unsigned int thread = 0;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
        std::map<unsigned int, std::vector<Fields>> bySet;
        std::string buffer;
        buffer.reserve(10240);
#pragma omp for schedule(static)
        for (size_t i = 0; i < results.getSize(); ++i) {
            progress.updateProgress();
            bySet.clear();
            const unsigned int key = results.getDbKey(i);
            buildMap(results.getData(i, static_cast<int>(thread)), thread, bySet);
            // Must run before aggregateEntry on the same thread, as a subclass may keep tables per
            // thread for the current query set.
            prepareInput(key, thread);
            for (auto &set : bySet) {
                std::vector<Fields> hits = set.second;
                buffer.append(aggregateEntry(hits, key, set.first, thread));
                buffer.push_back('\n');
            }
            // An entry without hits is written too, as an empty one, so its key stays in the
            // output.
            writer.writeData(buffer.data(), buffer.size(), key, thread);
            buffer.clear();
        }
    }
    writer.close(false, true);
    results.close();
    return 0;
}

BestHitBySetFilter::BestHitBySetFilter(const std::string &targetSetDb, const std::string &resultDb,
                                       const std::string &outputDb, bool simpleBestHit, unsigned int threads,
                                       unsigned int compressed)
    : Aggregation(targetSetDb, resultDb, outputDb, threads, compressed),
      targetSizeReader(openMapping(targetSetDb, "_set_size", threads)), simpleBestHit(simpleBestHit) {}

BestHitBySetFilter::~BestHitBySetFilter() {
    closeMapping(targetSizeReader);
}

// Chooses one hit of the set and returns its line with column 2 replaced by a log p-value; the
// other columns stay as they were.
std::string BestHitBySetFilter::aggregateEntry(std::vector<Fields> &hits, unsigned int, unsigned int targetSetKey,
                                               unsigned int thread) {
    unsigned long setSize = 0;
    if (!readNumber(*targetSizeReader, targetSetKey, thread, setSize)) {
        Debug(Debug::ERROR) << "Invalid target size database key " << targetSetKey << ".\n";
        EXIT(EXIT_FAILURE);
    }
    // All lines are checked first because both branches below read column 4 unchecked.
    for (const Fields &h : hits) {
        if (h.size() < 4) {
            Debug(Debug::ERROR) << "Result line with " << h.size() << " columns: an e-value in column 4 is needed.\n";
            EXIT(EXIT_FAILURE);
        }
    }
    size_t best = 0;
    double logP;
    // The simple way takes the smallest e-value, the first one on a tie. A single hit also comes
    // here, since the other way needs a runner-up.
    if (simpleBestHit || hits.size() == 1) {
        double smallest = strtod(hits[0][3].c_str(), nullptr);
        for (size_t i = 1; i < hits.size(); ++i) {
            const double e = strtod(hits[i][3].c_str(), nullptr);
            if (e < smallest) {
                smallest = e;
                best = i;
            }
        }
        // Zero has no finite logarithm, so a fixed finite value is used.
        if (smallest == 0) {
            logP = -708.3964185322641;
        } else if (smallest < 0.001) {
            // For small e-values 1 - exp(-E) is nearly E, and taking the logarithm directly avoids
            // the digits lost in the subtraction.
            logP = std::log(smallest);
        } else {
            // Turns an e-value into the probability of at least one such hit: E = 1 gives
            // ln(0.632), about -0.459.
            logP = std::log(1.0 - std::exp(-smallest));
        }
    } else {
        // Scores hits by -ln(e-value / set size) and reports the runner-up's score minus the best
        // one's. With set size 10 and e-values 1e-5 and 1e-2 the scores are 13.816 and 6.908, so
        // the result is -6.908.
        double bestScore = -DBL_MAX;
        double second = -DBL_MAX;
        for (size_t i = 0; i < hits.size(); ++i) {
            double ratio = strtod(hits[i][3].c_str(), nullptr) / static_cast<double>(setSize);
            if (ratio == 0) {
                // Keeps the logarithm finite for an e-value of 0.
                ratio = DBL_MIN;
            }
            const double s = -std::log(ratio);
            // On a tie the later hit wins and the earlier one becomes the runner-up, which makes
            // the result 0.
            if (s >= bestScore) {
                second = bestScore;
                bestScore = s;
                best = i;
            } else {
                second = std::max(second, s);
            }
        }
        logP = second - bestScore;
    }
    Fields &line = hits[best];
    char number[64];
    snprintf(number, sizeof(number), "%.3E", logP);
    std::string out;
    for (size_t f = 0; f < line.size(); ++f) {
        if (f > 0) {
            out.push_back('\t');
        }
        out.append(f == 1 ? std::string(number) : line[f]);
    }
    return out;
}

// The table holds lgamma(j) = ln((j-1)!), hence the + 1 in each index; it must reach n + 1. For n
// = 4 and k = 2 this is ln 24 - ln 2 - ln 2 = ln 6.
double LBinCoeff(const double *lGamma, int n, int k) {
    return lGamma[n + 1] - lGamma[n - k + 1] - lGamma[k + 1];
}

// Fills the table from the top, since each tail is the next higher one plus a single binomial
// term. For n = 2 and p = 0.5, out[1] is ln 0.25 and out[0] becomes ln 0.75.
void precomputeLogB(unsigned int n, double p, const double *lGamma, double *out) {
    // With n = 0 the index n - 1 would wrap round, and there is nothing to fill.
    if (n == 0) {
        return;
    }
    const double logP = std::log(p);
    const double log1mP = std::log(1.0 - p);
    out[n - 1] = n * logP;
    // k is signed so that the loop can end below 0; for n = 1 it starts at -1 and does not run.
    for (int k = static_cast<int>(n) - 2; k >= 0; --k) {
        const double term = LBinCoeff(lGamma, static_cast<int>(n), k + 1) + (k + 1) * logP +
                            (static_cast<int>(n) - k - 1) * log1mP - out[k + 1];
        // Adds two probabilities held as logarithms, ln(a + b) = ln a + ln(1 + b/a), so that tiny
        // tails do not underflow.
        out[k] = out[k + 1] + std::log(1.0 + std::exp(term));
    }
}

PvalueAggregator::PvalueAggregator(const std::string &querySetDb, const std::string &targetSetDb,
                                   const std::string &resultDb, const std::string &outputDb, float alpha,
                                   int aggregationMode, unsigned int threads, unsigned int compressed)
    : Aggregation(targetSetDb, resultDb, outputDb, threads, compressed), alpha(alpha), aggregationMode(aggregationMode),
      querySetSizeReader(openMapping(querySetDb, "_set_size", threads)),
      targetSetSizeReader(openMapping(targetSetDb, "_set_size", threads)) {
    // The largest query set fixes the size of both tables, so no later query set can outgrow them.
    unsigned long largest = 0;
    for (size_t i = 0; i < querySetSizeReader->getSize(); ++i) {
        unsigned long v = 0;
        for (const char *p = querySetSizeReader->getData(i, 0); *p >= '0' && *p <= '9'; ++p) {
            v = v * 10 + static_cast<unsigned long>(*p - '0');
        }
        largest = std::max(largest, v);
    }
    // LBinCoeff reads up to index n + 1: a largest set of 5 needs index 6 and so 7 entries.
    lGammaLookup.resize(largest + 2);
    for (size_t j = 0; j < lGammaLookup.size(); ++j) {
        lGammaLookup[j] = std::lgamma(static_cast<double>(j));
    }
    // Each thread has its own row, so prepareInput can overwrite it without locking.
    logBiLookup.assign(threads, std::vector<double>(largest));
}

PvalueAggregator::~PvalueAggregator() {
    closeMapping(targetSetSizeReader);
    closeMapping(querySetSizeReader);
}

// A query set without a size entry counts as empty.
unsigned long PvalueAggregator::querySetSize(unsigned int key, unsigned int thread) {
    unsigned long n = 0;
    readNumber(*querySetSizeReader, key, thread, n);
    return n;
}

// Tabulates the binomial tails for this query set once, so that mode 0 can reuse them for all its
// target sets. The probability must be the same alpha / (n + 1) that mode 0 computes.
void PvalueAggregator::prepareInput(unsigned int querySetKey, unsigned int thread) {
    const unsigned long n = querySetSize(querySetKey, thread);
    precomputeLogB(static_cast<unsigned int>(n), alpha / (static_cast<double>(n) + 1.0), lGammaLookup.data(),
                   logBiLookup[thread].data());
}

// Combines the log p-values in column 2 of the hits by the chosen mode. Modes 0 to 2 scale a
// probability by the number of target sets, as an e-value does; mode 3 returns a plain score.
std::string PvalueAggregator::aggregateEntry(std::vector<Fields> &hits, unsigned int querySetKey,
                                             unsigned int targetSetKey, unsigned int thread) {
    const double sets = static_cast<double>(targetSetSizeReader->getSize());
    const unsigned long n = querySetSize(querySetKey, thread);
    std::vector<double> logP;
    logP.reserve(hits.size());
    for (const Fields &h : hits) {
        // A line without that column counts as p-value 1, which adds nothing in any mode.
        logP.push_back(h.size() > 1 ? strtod(h[1].c_str(), nullptr) : 0.0);
    }
    std::string value;
    switch (aggregationMode) {
    case 0: {
        const double p = alpha / (static_cast<double>(n) + 1.0);
        const double tau = std::log(p);
        // Only hits below the threshold count, each by how far its log p-value lies under it.
        double r = 0;
        for (double l : logP) {
            if (l < tau) {
                r += tau - l;
            }
        }
        // Without a hit below the threshold the probability is 1, so the value is the number of
        // sets: 1000 sets give 1000.
        if (p == 0 || r == 0) {
            value = std::to_string(static_cast<unsigned long>(sets));
        } else if (std::isinf(r)) {
            // exp(-r) is 0 here, and the sum below would multiply it by infinity.
            value = "0";
        } else if (p == 1) {
            // With p = 1 the table would rest on ln(0), so it is not used.
            value = scientific(sets * std::exp(-r));
        } else {
            const double *B = logBiLookup[thread].data();
            double sum = 0;
            for (unsigned long k = 0; k < n; ++k) {
                // Each term is r^k / k! times P(X >= k + 1), built from logarithms to avoid
                // overflow. For n = 1 the sum is p, and the value reduces to the number of sets
                // times the hit's own p-value.
                sum += std::exp(static_cast<double>(k) * std::log(r) - lGammaLookup[k + 1] + B[k]);
            }
            value = scientific(sets * std::exp(-r) * sum);
        }
        break;
    }
    case 1: {
        double m = 0;
        for (double l : logP) {
            m = std::min(m, l);
        }
        // The chance that the best of n p-values is this small: n = 10 and a best of 0.001 give 1
        // - exp(-0.01), about 0.00995, before scaling.
        value = scientific(sets * (1.0 - std::exp(-static_cast<double>(n) * std::exp(m))));
        break;
    }
    case 2: {
        double sum = 0;
        for (double l : logP) {
            sum += l;
        }
        // Adding logarithms multiplies the p-values: 0.1 and 0.01 give 0.001 times the number of
        // sets.
        value = scientific(sets * std::exp(sum));
        break;
    }
    case 3: {
        const double tau = std::log(alpha / (static_cast<double>(n) + 1.0));
        size_t below = 0;
        // Sums the excess below the threshold and later adds -tau once. With tau = -5 and log
        // p-values -7 and -3, s is 2 and the result 7.
        double s = 0;
        for (double l : logP) {
            if (l < tau) {
                below++;
                s += tau - l;
            }
        }
        // No hit below the threshold: no evidence, the statistic is 0.
        value = scientific(below > 0 ? s - tau : 0.0);
        break;
    }
    default:
        Debug(Debug::ERROR) << "Invalid aggregation function!\n";
        EXIT(EXIT_FAILURE);
    }
    return std::to_string(targetSetKey) + "\t" + value;
}
