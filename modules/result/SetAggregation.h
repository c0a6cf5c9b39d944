// Per-set statistics over per-sequence hits: the hits of each result entry
// are grouped by the set their target belongs to (through the target set
// database's "_member_to_set" mapping), and a subclass turns each group into
// one output line. besthitperset keeps the best hit per target set with a
// set-level log p-value; combinepvalperset combines the log p-values of a
// query set's hits into one e-value-like number per target set.
#ifndef QUELMO_SETAGGREGATION_H
#define QUELMO_SETAGGREGATION_H

#include <map>
#include <string>
#include <vector>

#include "DBReader.h"

class Aggregation {
  public:
    typedef std::vector<std::string> Fields;

    Aggregation(const std::string &targetSetDb, const std::string &resultDb, const std::string &outputDb,
                unsigned int threads, unsigned int compressed);
    virtual ~Aggregation();
    Aggregation(const Aggregation &) = delete;
    Aggregation &operator=(const Aggregation &) = delete;

    int run();

  protected:
    virtual void prepareInput(unsigned int querySetKey, unsigned int thread) = 0;
    // One line (without its newline) for the hits of one target set.
    virtual std::string aggregateEntry(std::vector<Fields> &hits, unsigned int querySetKey, unsigned int targetSetKey,
                                       unsigned int thread) = 0;

    // Leading decimal digits of the entry of key in reader; false when absent.
    static bool readNumber(DBReader<unsigned int> &reader, unsigned int key, unsigned int thread, unsigned long &value);

    std::string resultDbName;
    std::string outputDbName;
    DBReader<unsigned int> *targetSetReader;
    unsigned int threads;
    unsigned int compressed;

  private:
    void buildMap(const char *data, unsigned int thread, std::map<unsigned int, std::vector<Fields>> &bySet);
};

class BestHitBySetFilter : public Aggregation {
  public:
    BestHitBySetFilter(const std::string &targetSetDb, const std::string &resultDb, const std::string &outputDb,
                       bool simpleBestHit, unsigned int threads, unsigned int compressed);
    ~BestHitBySetFilter() override;

  protected:
    void prepareInput(unsigned int, unsigned int) override {}
    std::string aggregateEntry(std::vector<Fields> &hits, unsigned int querySetKey, unsigned int targetSetKey,
                               unsigned int thread) override;

  private:
    DBReader<unsigned int> *targetSizeReader;
    bool simpleBestHit;
};

class PvalueAggregator : public Aggregation {
  public:
    PvalueAggregator(const std::string &querySetDb, const std::string &targetSetDb, const std::string &resultDb,
                     const std::string &outputDb, float alpha, int aggregationMode, unsigned int threads,
                     unsigned int compressed);
    ~PvalueAggregator() override;

  protected:
    void prepareInput(unsigned int querySetKey, unsigned int thread) override;
    std::string aggregateEntry(std::vector<Fields> &hits, unsigned int querySetKey, unsigned int targetSetKey,
                               unsigned int thread) override;

  private:
    unsigned long querySetSize(unsigned int key, unsigned int thread);

    double alpha;
    int aggregationMode;
    DBReader<unsigned int> *querySetSizeReader;
    DBReader<unsigned int> *targetSetSizeReader;
    std::vector<double> lGammaLookup;             // lgamma(j), j = 0 .. M + 1
    std::vector<std::vector<double>> logBiLookup; // per thread, M entries
};

// out[k] = ln P(X >= k + 1) for X ~ Binomial(n, p), k = 0 .. n - 1.
void precomputeLogB(unsigned int n, double p, const double *lGamma, double *out);
// ln C(n, k) from a table of lgamma values.
double LBinCoeff(const double *lGamma, int n, int k);

#endif
