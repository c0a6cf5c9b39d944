#ifndef QUELMO_DIAGONAL_RESCORER_H
#define QUELMO_DIAGONAL_RESCORER_H
// Scores prefilter hits along their diagonal without gaps: Hamming distance
// (mode 0), local ungapped score (1), local ungapped alignment (2), whole
// overlap (3) or longest window-quality stretch (4), and keeps a hit by
// e-value, identity, coverage and length. Modes 0 and 1 give prefilter hit
// lines, modes 2 to 4 alignment result lines. One instance serves all
// threads; each thread brings its own Workspace.
#include <cstddef>
#include <string>
#include <vector>

#include "DBReader.h"
#include "Matcher.h"
#include "QueryMatcher.h"

class BaseMatrix;
class EvalueComputation;
class Parameters;

class DiagonalRescorer {
  public:
    DiagonalRescorer(const Parameters &par, BaseMatrix *matrix, EvalueComputation *evaluer,
                     DBReader<unsigned int> *queryReader, DBReader<unsigned int> *targetReader, float scorePerColThr,
                     bool sameDb, bool bidirectional, int rescoreMode);

    // Buffers of one thread.
    struct Workspace {
        explicit Workspace(size_t maxSeqLen);
        std::vector<Matcher::result_t> alnResults;
        std::vector<hit_t> hits;
        // where each hit's line starts, for the error of a corrupt line
        std::vector<const char *> hitLines;
        std::vector<hit_t> outHits;
        std::vector<char> revComp;
        std::string queryCopy;
        std::string doubled;
        std::string line;
    };

    // Rescores the prefilter entry `data` of queryKey (from the database
    // resultName, named in errors); out receives its lines.
    void rescoreEntry(const char *data, unsigned int queryKey, const char *resultName, unsigned int thread,
                      Workspace &ws, std::string &out) const;

  private:
    // The query as the hits see it: doubled for wrapped scoring, and its
    // reverse complement for reverse-strand hits.
    struct Query {
        size_t id;
        const char *seq;
        const char *revComp;
        int qLen;
        int L;
    };

    // Scores one hit on its best diagonal and keeps it in alnResults or
    // outHits when it passes the thresholds. False when no diagonal that
    // the stored one can stand for lies on both (non-empty) sequences.
    bool rescoreHit(const hit_t &hit, const Query &query, unsigned int thread, Workspace &ws) const;
    // Scores one overlap of n columns by the rescore mode.
    void scoreOverlap(const char *q, const char *t, unsigned int n, int &score, int &start, int &end) const;

    const Parameters &par;
    BaseMatrix *matrix;
    EvalueComputation *evaluer;
    DBReader<unsigned int> *queryReader;
    DBReader<unsigned int> *targetReader;
    float scorePerColThr;
    bool sameDb;
    bool bidirectional;
    int rescoreMode;
    // Letter-indexed byte scores: entry [a][b] scores the residue codes of letters a, b.
    std::vector<char> letterScoreBlock;
    std::vector<const char *> letterScores;
};

#endif
