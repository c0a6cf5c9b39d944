// Shared state of one convertalis run and the per-thread scratch texts, with
// the functions that render one hit (tab-separated columns, the fixed
// layouts, a SAM record, an HTML hit) and the opening and closing texts of
// the SAM and HTML outputs. Everything in ConvertRun is fixed before the
// parallel pass and only read during it.
#ifndef QUELMO_CONVERTRUN_H
#define QUELMO_CONVERTRUN_H

#include <map>
#include <string>
#include <vector>

#include "DBReader.h"
#include "Matcher.h"
#include "TranslateNucl.h"
#include "result/HitCounts.h"

class BaseMatrix;
class DBWriter;
class EvalueComputation;
class MappingReader;
class NcbiTaxonomy;

struct ConvertRun {
    std::string queryPath;
    std::string targetPath;
    std::string alignmentPath;
    int formatMode = 0;
    std::vector<int> columns;
    bool needSequences = false;
    bool needBacktrace = false;
    bool needFullHeaders = false;
    bool needLookup = false;
    bool needSource = false;
    bool needTaxonomyMapping = false;
    bool needTaxonomy = false;
    // The output shows identities or mismatches (fident, pident, nident,
    // mismatch, the fixed layouts, SAM, HTML): they are counted on the
    // aligned letters wherever a hit has a backtrace, so the sequences are
    // read even when no column prints them.
    bool countIdentities = false;
    bool readLetters = false;
    // A nucleotide pair whose search kind nothing names (no sequence column,
    // no --search-type): a hit's letters are counted when its spans take one
    // letter per column, as a nucleotide alignment does.
    bool kindFromSpans = false;
    // Nucleotide hits of --search-type 4: their runs count the nucleotides
    // of codons that were aligned, and counted identical, as amino acids
    // (codonMatrix codes them).
    bool codonColumns = false;

    DBReader<unsigned int> *querySeqs = nullptr;
    DBReader<unsigned int> *queryHeaders = nullptr;
    DBReader<unsigned int> *targetSeqs = nullptr;
    DBReader<unsigned int> *targetHeaders = nullptr;
    BaseMatrix *matrix = nullptr;
    // Of the nucleotide matrix: the code of each code's complement.
    const int *complementCodes = nullptr;
    BaseMatrix *codonMatrix = nullptr;
    EvalueComputation *evaluer = nullptr;
    TranslateNucl *translateNucl = nullptr;
    MappingReader *taxonMapping = nullptr;
    NcbiTaxonomy *taxonomy = nullptr;

    bool queryNucl = false;
    bool targetNucl = false;
    bool translated = false;
    bool queryProfile = false;
    bool targetProfile = false;
    bool sameDatabase = false;

    std::map<unsigned int, unsigned int> queryKeyToSet;
    std::map<unsigned int, unsigned int> targetKeyToSet;
    std::map<unsigned int, std::string> querySetToSource;
    std::map<unsigned int, std::string> targetSetToSource;
};

// The query of the entry being converted.
struct QueryView {
    unsigned int key = 0;
    const char *seq = nullptr; // letters (consensus for a profile), or null
    size_t seqLen = 0;
    // The letters the aligner compared: seq, for a profile its own sequence.
    const char *compared = nullptr;
    size_t comparedLen = 0;
    const char *header = nullptr;
    size_t headerLen = 0;
    std::string accession;
};

// One target as read for a hit.
struct TargetView {
    const char *seq = nullptr;
    size_t seqLen = 0;
    const char *compared = nullptr;
    size_t comparedLen = 0;
    const char *header = nullptr;
    size_t headerLen = 0;
    std::string accession;
};

struct ConvertScratch {
    std::string entry;
    std::string queryConsensus;
    std::string targetConsensus;
    std::string queryProfileSequence;
    std::string targetProfileSequence;
    std::string queryHeaderCopy;
    std::string querySeqCopy;
    std::string cigar;
    std::string reverseComplement;
    std::string row;
    std::string targetRow;
    ConvertScratch() {
        entry.reserve(1 << 20);
        for (std::string *s : {&queryConsensus, &targetConsensus, &queryProfileSequence, &targetProfileSequence,
                               &queryHeaderCopy, &querySeqCopy, &cigar, &reverseComplement, &row, &targetRow}) {
            s->reserve(1024);
        }
    }
};

// Letters of one sequence entry: the entry's data, or for a profile its
// consensus built into `consensus`; with `own`, a profile's own sequence
// (the one its residue codes hold) is built into *own as well.
const char *sequenceLetters(DBReader<unsigned int> &reader, const BaseMatrix &matrix, bool profile, unsigned int key,
                            int thread, std::string &consensus, size_t &length, std::string *own = nullptr);
// Header line of one entry and its length without the line feed.
const char *headerText(DBReader<unsigned int> &reader, unsigned int key, int thread, size_t &length);

// Reads the target of a hit: header and accession always, sequence data (and
// a profile's consensus and own sequence) with `letters`.
TargetView readTarget(const ConvertRun &run, ConvertScratch &scratch, unsigned int dbKey, int thread, bool letters);

// The counts of one hit (countHit), with identities and mismatches counted
// on the aligned letters when the run counts them and the hit has a
// backtrace; a backtrace that reaches outside its sequences ends the run.
HitCounts measureHit(const ConvertRun &run, const QueryView &query, const TargetView &target,
                     const Matcher::result_t &r);

// Mode 0 with columns: the chosen columns, TAB-separated, LF at the end.
void appendColumns(const ConvertRun &run, ConvertScratch &scratch, const QueryView &query, const TargetView &target,
                   const Matcher::result_t &r, const HitCounts &counts, std::string &out);
// Mode 2 (14 columns) or mode 0 without columns (the first 12).
void appendFixedLine(const QueryView &query, const TargetView &target, const Matcher::result_t &r,
                     const HitCounts &counts, bool fourteen, std::string &out);

// SAM: header into writer slot 0 before the pass, one record per hit; the
// first hit of a query is its primary alignment, the others are secondary
// (FLAG 256), so that a read has one primary line however many alignments it
// has (several on one target among them).
void writeSamHeader(const ConvertRun &run, DBReader<unsigned int> &alignments, DBWriter &writer);
void appendSamRecord(const ConvertRun &run, ConvertScratch &scratch, const QueryView &query, const TargetView &target,
                     const Matcher::result_t &r, const HitCounts &counts, bool secondary, std::string &out);

// HTML page: prelude into slot 0, one record per query, closing into the last slot.
void writePagePrelude(DBWriter &writer);
void writePageClosing(DBWriter &writer);
void appendHtmlQueryOpening(const QueryView &query, std::string &out);
void appendHtmlQueryClosing(std::string &out);
void appendHtmlHit(const ConvertRun &run, ConvertScratch &scratch, const QueryView &query, const TargetView &target,
                   const Matcher::result_t &r, const HitCounts &counts, std::string &out);

// The plain backtrace that the rows of a hit walk, one column per residue
// of each side: a backtrace counted in nucleotides against an amino-acid
// side (--search-type 4) is taken a third as long.
std::string rowBacktrace(const Matcher::result_t &r);

// Append the query or the target row of a hit (qaln, taln) after checking
// that it lies inside its sequence: on a translated side three letters per
// residue, on the reverse strand downwards, and for a nucleotide query
// aligned with wrapped scoring on the doubled query. A row that would read
// outside ends the run with an error.
void appendQueryRow(const ConvertRun &run, const QueryView &query, const Matcher::result_t &r,
                    const std::string &plainBacktrace, std::string &out);
void appendTargetRow(const ConvertRun &run, const TargetView &target, const Matcher::result_t &r,
                     const std::string &plainBacktrace, std::string &out);

// Whether the query row of a hit lies on the doubled query of wrapped scoring.
bool wrappedQueryRow(const ConvertRun &run, const QueryView &query, const Matcher::result_t &r);

// The score column as the result line holds it: the bit score, or the real
// a set-wise step wrote there (besthitperset's natural-log p-value), "%.3E".
void appendScore(std::string &out, const Matcher::result_t &r);

// printf into a growing text: results of any length are kept.
void appendFormat(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
