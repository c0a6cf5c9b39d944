// The prefilter driver: reduces the full query-by-target search space to a
// short candidate list per query. The constructor opens the readers, builds
// the matrices and similar-k-mer score lists, plans the splits and prepares
// (or maps) the target k-mer index; runAllSplits searches every split on all
// threads and writes one prefilter entry per query.
#ifndef QUELMO_PREFILTERING_H
#define QUELMO_PREFILTERING_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "DBReader.h"
#include "IndexTable.h"
#include "MultiParam.h"
#include "QueryMatcher.h"
#include "ScoreMatrix.h"
#include "SequenceLookup.h"

class BaseMatrix;
class Parameters;
class QueryMatcherTaxonomyHook;

class Prefiltering {
  public:
    Prefiltering(const std::string &queryDB, const std::string &queryDBIndex, const std::string &targetDB,
                 const std::string &targetDBIndex, int querySeqType, int targetSeqType, const Parameters &par);
    ~Prefiltering();
    Prefiltering(const Prefiltering &) = delete;
    Prefiltering &operator=(const Prefiltering &) = delete;

    void runAllSplits(const std::string &resultDB, const std::string &resultDBIndex);
    bool runSplits(const std::string &resultDB, const std::string &resultDBIndex, size_t fromSplit,
                   size_t splitProcessCount, bool merge);

    static BaseMatrix *getSubstitutionMatrix(const MultiParam<NuclAA<std::string>> &subMatFile,
                                             const MultiParam<NuclAA<int>> &alphabetSize, float bitFactor, bool isNucl);
    // The alphabet a search over these base types uses: a profile scores all
    // 20 amino acids per column and ranks them by their full-alphabet codes,
    // so a profile on either side is searched with the full alphabet and a
    // reduced amino-acid --alph-size is not applied (with `report`, a warning
    // says so).
    static MultiParam<NuclAA<int>> kmerAlphabet(const MultiParam<NuclAA<int>> &alphSize, int queryType,
                                                int targetType, bool report = false);
    // Longest k whose alphabetSize^k k-mer indexes fit the 32 bits the table
    // and the k-mer lists hold them in (0 below two letters).
    static int longestKmerSize(int alphabetSize);
    // Ends the process, naming -k and its range, when kmerSize lies outside
    // `shortest` .. longestKmerSize(alphabetSize) (whatever --k-score says).
    // Sequence k-mers that are cut into 2- and 3-mers for their similar
    // k-mers need shortest 2; `what` names the k-mers in the message.
    static void checkKmerSize(int alphabetSize, int kmerSize, int shortest = 1, const char *what = "k-mers");
    static int getKmerThreshold(float sensitivity, bool isProfile, bool hasContextPseudoCnts,
                                const SeqProf<int> &kmerScore, int kmerSize);
    // The -k checks the prefilter makes when it starts, for a query and a
    // target of these base types over a k-mer matrix of alphabetSize codes:
    // ends the process when kmerSize (0: automatic) has no threshold rule
    // (sequence k-mers without --k-score) or lies outside its range. A
    // workflow makes them before its run directory exists.
    static void checkKmerOptions(const Parameters &par, int kmerSize, int queryType, int targetType,
                                 int alphabetSize);
    // checkKmerOptions over the k-mer matrix the prefilter builds for the query type.
    static void checkKmerOptions(const Parameters &par, int queryType, int targetType);
    // The -k check of an index build over a database of this base type,
    // with the nucleotide or the amino-acid seed matrix (what indexdb checks
    // when it starts).
    static void checkIndexKmerSize(const Parameters &par, int dbType, bool nucleotideMatrix);
    // Ends the process when kmerSize has no k-mer threshold rule and
    // --k-score gives no threshold (for profiles or sequences).
    static void checkKmerThresholdRule(bool isProfile, const SeqProf<int> &kmerScore, int kmerSize);

    static size_t estimateMemoryConsumption(int split, size_t dbSize, size_t resSize, size_t maxHitsPerQuery,
                                            int alphabetSize, int kmerSize, int querySeqType, int threads);
    static size_t estimateHDDMemoryConsumption(size_t dbSize, size_t maxResListLen);
    static std::pair<int, int> optimizeSplit(size_t totalMemoryInByte, DBReader<unsigned int> *tdbr, int alphabetSize,
                                             int externalKmerSize, int querySeqType, int threads);
    static void setupSplit(DBReader<unsigned int> &tdbr, int alphabetSize, int querySeqType, int threads,
                           bool templateDBIsIndex, size_t memoryLimit, size_t qDbSize, size_t &maxResListLen,
                           int &kmerSize, int &split, int &splitMode);
    static void mergeTargetSplits(const std::string &outDB, const std::string &outDBIndex,
                                  const std::vector<std::pair<std::string, std::string>> &fileNames, int threads);

    bool isSameQTDB() const;

  private:
    bool runSplit(const std::string &resultDB, const std::string &resultDBIndex, size_t split, bool merge);
    void getIndexTable(int split, size_t dbFrom, size_t dbSize);
    ScoreMatrix getScoreMatrix(const BaseMatrix &matrix, size_t kmerSize);
    void mergePrefilterSplits(const std::string &outDB, const std::string &outDBIndex,
                              const std::vector<std::pair<std::string, std::string>> &splitFiles);
    void printStatistics(const statistics_t &stats, std::vector<std::vector<int>> &resultLengths, size_t emptyResults,
                         size_t maxResults);
    // The k-mer and ungapped matrices over the amino-acid alphabet alphSize.
    void buildMatrices(const MultiParam<NuclAA<int>> &alphSize);
    void checkIndexCompatibility(const Parameters &par, int metaKmerSize, int metaAlphabetSize, int metaSpaced,
                                 int metaCompBiasCorr, int metaSplits, int passedTargetType);
    void releaseIndexTable();

    const std::string queryDB;
    const std::string queryDBIndex;
    const std::string targetDB;
    const std::string targetDBIndex;
    DBReader<unsigned int> *queryReader;
    DBReader<unsigned int> *targetReader;
    DBReader<unsigned int> *indexReader;
    bool sameQTDB;
    BaseMatrix *kmerSubMat;
    BaseMatrix *ungappedSubMat;
    ScoreMatrix twoMerMatrix;
    ScoreMatrix threeMerMatrix;
    IndexTable *indexTable;
    SequenceLookup *sequenceLookup;
    int splits;
    int kmerSize;
    std::string spacedKmerPattern;
    bool spacedKmer;
    int alphabetSize;
    bool targetIsIndex;
    // The index holds the k-mer tables; else they are built from its sequences.
    bool tablesFromIndex;
    int maskMode;
    int maskLowerCaseMode;
    float maskProb;
    int maskNrepeats;
    int splitMode;
    int kmerThreshold;
    MultiParam<NuclAA<std::string>> subMatFiles;
    MultiParam<NuclAA<std::string>> seedSubMatFiles;
    int targetSeqType;
    int targetSearchMode;
    bool exactKmerOnly;
    size_t maxHitsPerQuery;
    float sensitivity;
    size_t maxSeqLen;
    int querySeqType;
    bool diagScore;
    int minUngappedScore;
    bool compBiasCorr;
    float compBiasCorrScale;
    float covThr;
    int covMode;
    bool addSelfMatches;
    int dbLoadMode;
    int threads;
    int compressed;
    QueryMatcherTaxonomyHook *taxonomyHook;
    size_t droppedRecords;
};

#endif
