// The precomputed index <db>.idx: an ordinary database of type 9 whose
// entries, under fixed keys, hold the k-mer tables and residue stores of every
// k-mer split, the 2-/3-mer score lists, the seed matrix, the build
// parameters and complete copies of the sequence, header and alignment
// databases. Every entry starts on a page boundary so that readers can use it
// in place from a read-only mapping. createIndexFile writes it; the other
// functions recognise an index and hand out its parts, mapped or copied.
#ifndef QUELMO_PREFILTERINGINDEXREADER_H
#define QUELMO_PREFILTERINGINDEXREADER_H

#include <cstddef>
#include <string>

#include "DBReader.h"
#include "IndexTable.h"
#include "ScoreMatrix.h"
#include "SequenceLookup.h"

class BaseMatrix;

struct IndexMeta {
    int maxSeqLength;
    int kmerSize;
    int compBiasCorr;
    int alphabetSize;
    int masked;
    int spaced;
    int kmerScore;
    int seqType;
    int srcSeqType;
    int headers1;
    int headers2;
    int splits;
};
static_assert(sizeof(IndexMeta) == 48, "IndexMeta is twelve 32-bit fields");

#define QUELMO_CURRENT_INDEX_VERSION "16"

class PrefilteringIndexReader {
  public:
    static const unsigned int VERSION = 0;
    static const unsigned int META = 1;
    static const unsigned int SCOREMATRIXNAME = 2;
    static const unsigned int SCOREMATRIX2MER = 3;
    static const unsigned int SCOREMATRIX3MER = 4;
    static const unsigned int DBR1INDEX = 5;
    static const unsigned int DBR1DATA = 6;
    static const unsigned int DBR2INDEX = 7;
    static const unsigned int DBR2DATA = 8;
    static const unsigned int ENTRIES = 9;
    static const unsigned int ENTRIESOFFSETS = 10;
    static const unsigned int ENTRIESGRIDSIZE = 11;
    static const unsigned int ENTRIESNUM = 12;
    static const unsigned int SEQCOUNT = 13;
    static const unsigned int SEQINDEXDATA = 14;
    static const unsigned int SEQINDEXDATASIZE = 15;
    static const unsigned int SEQINDEXSEQOFFSET = 16;
    static const unsigned int HDR1INDEX = 18;
    static const unsigned int HDR1DATA = 19;
    static const unsigned int HDR2INDEX = 20;
    static const unsigned int HDR2DATA = 21;
    static const unsigned int GENERATOR = 22;
    static const unsigned int SPACEDPATTERN = 23;
    static const unsigned int ALNINDEX = 24;
    static const unsigned int ALNDATA = 25;

    static std::string indexName(const std::string &db) { return db + ".idx"; }
    static std::string searchForIndex(const std::string &db);
    // index when its type file exists and QUELMO_IGNORE_INDEX is unset (with a
    // warning when it is set), else "".
    static std::string usableIndex(const std::string &index);
    static std::string dbPathWithoutIndex(const std::string &path);

    static void createIndexFile(const std::string &outDb, DBReader<unsigned int> *dbr1, DBReader<unsigned int> *dbr2,
                                DBReader<unsigned int> *hdbr1, DBReader<unsigned int> *hdbr2,
                                DBReader<unsigned int> *alndbr, BaseMatrix *seedMatrix, int maxSeqLen, bool spacedKmer,
                                const std::string &spacedKmerPattern, bool compBiasCorrection, int alphabetSize,
                                int kmerSize, int maskMode, int maskLowerCase, float maskProb, int maskNrepeats,
                                int kmerThr, int targetSearchMode, int splits, int indexSubset);

    // True only for an index whose version is exactly the current one.
    static bool checkIfIndexFile(DBReader<unsigned int> *reader);
    static void printSummary(DBReader<unsigned int> *reader);
    static void printMeta(const int *meta);
    static IndexMeta getMetadata(DBReader<unsigned int> *reader);
    static std::string getSubstitutionMatrix(DBReader<unsigned int> *reader);
    static std::string getSubstitutionMatrixName(DBReader<unsigned int> *reader);
    static std::string getSpacedPattern(DBReader<unsigned int> *reader);
    static ScoreMatrix get2MerScoreMatrix(DBReader<unsigned int> *reader, int loadMode);
    static ScoreMatrix get3MerScoreMatrix(DBReader<unsigned int> *reader, int loadMode);
    static SequenceLookup *getSequenceLookup(unsigned int split, DBReader<unsigned int> *reader, int loadMode);
    static IndexTable *getIndexTable(unsigned int split, DBReader<unsigned int> *reader, int loadMode);
    // False for an index written without k-mer data (--index-subset 2).
    static bool hasIndexTable(DBReader<unsigned int> *reader);
    // False when a derived database (reading frames, pieces, cluster
    // members) was indexed in place of the database the index belongs to.
    static bool indexesItsOwnDatabase(DBReader<unsigned int> *reader);
    static DBReader<unsigned int> *openNewReader(DBReader<unsigned int> *reader, unsigned int dataKey,
                                                 unsigned int indexKey, bool includeData, int threads, bool touchIndex,
                                                 bool touchData);
    static DBReader<unsigned int> *openNewHeaderReader(DBReader<unsigned int> *reader, unsigned int dataKey,
                                                       unsigned int indexKey, int threads, bool touchIndex,
                                                       bool touchData);

  private:
    static ScoreMatrix getScoreMatrix(DBReader<unsigned int> *reader, unsigned int key, size_t kmerLength,
                                      int loadMode);
};

#endif
