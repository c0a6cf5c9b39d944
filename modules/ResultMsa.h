// Shared pieces of the commands that turn search results into query-centred
// MSAs: the --qid threshold list, the sequence type of a database opened
// through IndexReader, the query/target type checks with their size lines, and
// the per-thread gatherer that reads one result entry into member sequences and
// alignments (realigning the hits that carry no backtrace).
#ifndef QUELMO_RESULT_MSA_H
#define QUELMO_RESULT_MSA_H

#include "Matcher.h"
#include "MsaFilter.h"
#include "MultipleAlignment.h"
#include "Sequence.h"

#include <string>
#include <vector>

class BaseMatrix;
class EvalueComputation;
class Parameters;
class SubstitutionMatrix;
class IndexReader;
template <typename T> class DBReader;

namespace ResultMsa {

// Comma list of identities, each as float * 100 truncated, sorted ascending.
std::vector<int> parseQidList(const std::string &qid);

// Sequence type of the data an IndexReader serves (for a precomputed index
// the type of the indexed sequences, not the index type).
int sequenceType(const IndexReader &reader);

// Prints the two size lines; a missing type or two profiles end the process.
void checkTypesAndPrintSizes(const DBReader<unsigned int> &query, int queryType, const DBReader<unsigned int> &target,
                             int targetType);

// Number of fields of one line (runs of TAB and blank separate them), at most 255.
size_t countFields(const char *line);
const char *nextLine(const char *line);

// What the gatherer keeps of a line whose target is the query itself (same
// database): nothing, or the line handed to a callback.
struct GatherOptions {
    bool sameDatabase = false;
    // Lines whose e-value (field 4; 0 when absent) is not below this are dropped.
    bool applyEvalue = false;
    double evalueBelow = 0.0;
    // Self lines of the same database are collected here when not null.
    std::vector<Matcher::result_t> *selfResults = nullptr;
};

class Gatherer {
  public:
    Gatherer(size_t maxSeqLen, int querySeqType, int targetSeqType, BaseMatrix *matrix, EvalueComputation *evaluer,
             bool compBiasCorr, float compBiasCorrScale, int gapOpen, int gapExtend, int zdrop);
    ~Gatherer();
    Gatherer(const Gatherer &) = delete;
    Gatherer &operator=(const Gatherer &) = delete;

    // Reads the lines of entry `entry` of `resultDb` for the query mapped in
    // `query`. Targets come from `targets` (reader slot `thread`). Every line
    // is a whole record of its database's type, and every alignment record
    // fits the query and the target it names (the corrupt-result error).
    void gather(DBReader<unsigned int> &resultDb, size_t entry, Sequence &query, DBReader<unsigned int> &targets,
                int thread, const GatherOptions &options);
    void clear();

    Sequence target;
    std::vector<unsigned int> keys;
    // The records as read (or aligned), and each placed on the query
    // (placeOnQuery) with the member codes it walks.
    std::vector<Matcher::result_t> results;
    std::vector<Matcher::result_t> placed;
    std::vector<std::vector<unsigned char>> members;

  private:
    BaseMatrix *matrix;
    Matcher matcher;
};

// The center-star MSA walks a record's backtrace forward from its start
// positions over the query's first copy. placeOnQuery makes any record
// quelmo writes such a walk: a reverse-strand side (start greater than end)
// is walked from its end, with the backtrace reversed; when then only one
// side is reversed, the member is taken as its reverse (nucleotides: reverse
// complement, so that each query residue faces the base it pairs with), so
// both sides ascend. A wrapped nucleotide record (on the doubled query)
// keeps the larger of its parts in the query's two copies, the part in the
// second moved down by the query length. Records without an alignment
// (start -1) stay as they are. Translated records are walked one column per
// residue of their sides, as forward ones are.
void placeOnQuery(Matcher::result_t &record, std::vector<unsigned char> &member, size_t queryLength,
                  bool nucleotideMember, const BaseMatrix &matrix);

// What every worker of an MSA command shares read-only.
struct Setup {
    size_t maxSeqLen;
    size_t maxSetSize;
    int queryType;
    int targetType;
    SubstitutionMatrix *matrix;
    EvalueComputation *evaluer;
    bool compBiasCorr;
    float compBiasCorrScale;
    int gapOpen;
    int gapExtend;
    int zdrop;
};

// The amino-acid matrix (bit factor 2, score bias -0.2), the e-value statistics
// over the target residues and the Setup made from them and the options.
class Shared {
  public:
    Shared(const Parameters &par, DBReader<unsigned int> &targets, size_t maxSeqLen, size_t maxSetSize, int queryType,
           int targetType);
    ~Shared();
    Shared(const Shared &) = delete;
    Shared &operator=(const Shared &) = delete;

    SubstitutionMatrix *matrix;
    EvalueComputation *evaluer;
    Setup setup;
};

// The per-thread objects that build and filter the MSA of one query.
struct Worker {
    explicit Worker(const Setup &setup);
    // Maps the query of an entry of the result database resultName; a query
    // key the query database lacks is the corrupt-result error.
    void mapQuery(DBReader<unsigned int> &queries, unsigned int queryKey, const std::string &resultName, int thread);

    Sequence query;
    Gatherer gatherer;
    MultipleAlignment aligner;
    MsaFilter filter;
};

// A result line with backtrace must stay inside both sequences: its backtrace
// may not step past the query or the target. Ends the process otherwise.
void checkBacktrace(const Matcher::result_t &result, unsigned int queryKey, size_t queryLength, size_t targetLength);

} // namespace ResultMsa

#endif
