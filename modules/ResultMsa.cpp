/*
 * Collects the hits of one query as residue codes plus alignments that run forward along that
 * query. Worker::mapQuery loads the query, and Gatherer::gather then walks the lines of a result
 * entry, maps each target and either parses the stored alignment or computes one. Stored
 * alignments pass through placeOnQuery, which turns and shifts them, and then through
 * checkBacktrace, which stops the program if they do not fit. The lists for keys, members, results
 * and placed alignments grow in step, so one index means the same hit in all four. Shared owns the
 * matrix and the e-value object that the workers point to, so it must outlive them.
 */
#include "ResultMsa.h"

#include "ResultEntry.h"

#include "DBReader.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "Parameters.h"
#include "IndexReader.h"
#include "Orf.h"
#include "PrefilteringIndexReader.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>

namespace ResultMsa {

std::vector<int> parseQidList(const std::string &qid) {
    std::vector<int> list;
    for (const std::string &item : Util::split(qid, ",")) {
        const float value = static_cast<float>(strtod(item.c_str(), nullptr));
        // Fractions become whole percentages and are sorted upwards afterwards, so "0.5,0.25"
        // gives 25, 50.
        list.push_back(static_cast<int>(value * 100.0));
    }
    std::sort(list.begin(), list.end());
    return list;
}

int sequenceType(const IndexReader &reader) {
    // With a precomputed index the type comes from the index metadata, otherwise from the sequence
    // reader.
    if (reader.index != nullptr) {
        return PrefilteringIndexReader::getMetadata(reader.index).seqType;
    }
    return reader.sequenceReader->getDbtype();
}

void checkTypesAndPrintSizes(const DBReader<unsigned int> &query, int queryType, const DBReader<unsigned int> &target,
                             int targetType) {
    if (queryType == -1 || targetType == -1) {
        Debug(Debug::ERROR)
            << "Please recreate your database or add a .dbtype file to your sequence/profile database\n";
        EXIT(EXIT_FAILURE);
    }
    // The comparison uses base types, so extra flags in a type value do not hide a pair of
    // profiles.
    if (Dbtype::base(queryType) == Dbtype::Profile && Dbtype::base(targetType) == Dbtype::Profile) {
        Debug(Debug::ERROR) << "Only the query OR the target database can be a profile database\n";
        EXIT(EXIT_FAILURE);
    }
    Debug(Debug::INFO) << "Query database size: " << query.getSize() << " type: " << Dbtype::name(queryType) << "\n";
    Debug(Debug::INFO) << "Target database size: " << target.getSize() << " type: " << Dbtype::name(targetType) << "\n";
}

size_t countFields(const char *line) {
    size_t fields = 0;
    const char *p = line;
    // Counting stops at 255 fields or at the end of the line, and runs of blanks count as one
    // separator: "12  50<tab>0.9" has three fields.
    while (fields < 255) {
        while (*p == '\t' || *p == ' ') {
            p++;
        }
        if (*p == '\n' || *p == '\0') {
            break;
        }
        fields++;
        while (*p != '\t' && *p != ' ' && *p != '\n' && *p != '\0') {
            p++;
        }
    }
    return fields;
}

const char *nextLine(const char *line) {
    while (*line != '\n' && *line != '\0') {
        line++;
    }
    // At the closing null byte the pointer stays where it is, so a last line without a newline
    // still ends the caller's loop.
    return *line == '\n' ? line + 1 : line;
}

namespace {
unsigned int lineKey(const char *line) {
    while (*line == '\t' || *line == ' ') {
        line++;
    }
    char key[32];
    Util::parseKey(line, key);
    return static_cast<unsigned int>(strtoul(key, nullptr, 10));
}

// Field 4 (the e-value) read as a float; 0 for shorter lines.
double lineEvalue(const char *line, size_t fields) {
    if (fields < 4) {
        return 0.0;
    }
    char value[256];
    // The column number counts from 0, so 3 is the fourth field.
    Util::parseByColumnNumber(line, value, 3);
    return static_cast<double>(static_cast<float>(strtod(value, nullptr)));
}
} // namespace

void checkBacktrace(const Matcher::result_t &result, unsigned int queryKey, size_t queryLength, size_t targetLength) {
    long queryPos = result.qStartPos;
    long targetPos = result.dbStartPos;
    // An empty backtrace walks nothing: a score-only record (start -1, with
    // ORF columns after a translated search) places no residue.
    bool fits = result.backtrace.empty() || (queryPos >= 0 && targetPos >= 0);
    for (const char op : result.backtrace) {
        if (!fits) {
            break;
        }
        if (op == 'M') {
            queryPos++;
            targetPos++;
        } else if (op == 'I') {
            queryPos++;
        } else if (op == 'D') {
            targetPos++;
        } else {
            fits = false;
        }
        // Positions point one past the last consumed residue, so they may equal the length. From
        // query start 8 with length 10, "MM" reaches 10 and fits, while "MMM" reaches 11 and ends
        // the program.
        fits = fits && queryPos <= static_cast<long>(queryLength) && targetPos <= static_cast<long>(targetLength);
    }
    if (!fits) {
        Debug(Debug::ERROR) << "Alignment of query " << queryKey << " with target " << result.dbKey
                            << " does not fit the sequences: its backtrace reaches past the query or the target\n";
        EXIT(EXIT_FAILURE);
    }
}

namespace {
void reverseMember(std::vector<unsigned char> &member, bool nucleotide, const BaseMatrix &matrix) {
    std::reverse(member.begin(), member.end());
    if (!nucleotide) {
        return;
    }
    for (unsigned char &code : member) {
        const unsigned char letter = static_cast<unsigned char>(matrix.codeToLetter[code]);
        const unsigned char paired = matrix.letterToCode[Orf::iupacReverseComplementTable[letter]];
        // A complement without a code in this matrix leaves the old code in place, so the member
        // never holds a code outside the alphabet.
        code = paired < matrix.alphabetSize ? paired : code;
    }
}

// Cuts a forward walk where it leaves the query's first copy and keeps the
// part before the cut or, moved down by the query length, the part after it.
void keepOneCopy(Matcher::result_t &record, size_t queryLength, bool second) {
    long q = record.qStartPos;
    long t = record.dbStartPos;
    size_t b = 0;
    for (; b < record.backtrace.size(); ++b) {
        const char op = record.backtrace[b];
        // A "D" uses no query position, so deletions right at the boundary stay with the first
        // part, and the second part starts with a step that consumes a query residue.
        if (op != 'D' && q >= static_cast<long>(queryLength)) {
            break;
        }
        q += op != 'D' ? 1 : 0;
        t += op != 'I' ? 1 : 0;
    }
    // Take query length 10, a query range of 7 to 14, a target start of 3 and eight "M". The walk
    // stops after three steps with q = 10 and t = 6. The second part keeps five steps, query 0 to
    // 4 and target start 6; the first would keep three steps, ending at query 9 and target 5.
    if (second) {
        record.backtrace.erase(0, b);
        record.qStartPos = 0;
        record.qEndPos -= static_cast<int>(queryLength);
        record.dbStartPos = static_cast<int>(t);
    } else {
        record.backtrace.resize(b);
        record.qEndPos = static_cast<int>(q - 1);
        record.dbEndPos = static_cast<int>(t - 1);
    }
}
} // namespace

void placeOnQuery(Matcher::result_t &record, std::vector<unsigned char> &member, size_t queryLength,
                  bool nucleotideMember, const BaseMatrix &matrix) {
    // A negative position means the record places no residues, so it is left as it is and the
    // member is not turned.
    if (record.qStartPos < 0 || record.dbStartPos < 0 || record.qEndPos < 0 || record.dbEndPos < 0) {
        return;
    }
    const bool queryReverse = record.qStartPos > record.qEndPos;
    const bool memberReverse = record.dbStartPos > record.dbEndPos;
    const int last = static_cast<int>(member.size()) - 1;
    // Reading the alignment from its other end makes the query run forward. Backtrace and both
    // position pairs must turn together, or the steps would no longer match the residues.
    if (queryReverse) {
        std::reverse(record.backtrace.begin(), record.backtrace.end());
        std::swap(record.qStartPos, record.qEndPos);
        std::swap(record.dbStartPos, record.dbEndPos);
    }
    // If both sides ran backward, the turn above has already set both forward. If only one did,
    // the member itself is reversed and its positions are mirrored: with length 10 and query 9 to
    // 6 against target 2 to 5, the target becomes 5 to 2 and then 4 to 7.
    if (queryReverse != memberReverse) {
        reverseMember(member, nucleotideMember, matrix);
        record.dbStartPos = last - record.dbStartPos;
        record.dbEndPos = last - record.dbEndPos;
        if (record.dbStartPos > record.dbEndPos) {
            std::swap(record.dbStartPos, record.dbEndPos);
        }
    }
    // Positions at or past the query length lie in the second copy of a wrapped query. A range
    // wholly inside it is just moved down: with length 10, 12 to 15 becomes 2 to 5.
    if (record.qStartPos >= static_cast<int>(queryLength)) {
        record.qStartPos -= static_cast<int>(queryLength);
        record.qEndPos -= static_cast<int>(queryLength);
    } else if (record.qEndPos >= static_cast<int>(queryLength)) {
        const int inFirst = static_cast<int>(queryLength) - record.qStartPos;
        const int inSecond = record.qEndPos - static_cast<int>(queryLength) + 1;
        // A range across the boundary keeps its longer side, and a tie keeps the first copy. Query
        // 7 to 12 with length 10 has 3 residues on either side, so the first part stays.
        keepOneCopy(record, queryLength, inSecond > inFirst);
    }
}

Gatherer::Gatherer(size_t maxSeqLen, int querySeqType, int targetSeqType, BaseMatrix *matrix,
                   EvalueComputation *evaluer, bool compBiasCorr, float compBiasCorrScale, int gapOpen, int gapExtend,
                   int zdrop)
    : target(maxSeqLen, targetSeqType, matrix, 0, false, compBiasCorr),
      matrix(matrix),
      matcher(querySeqType, targetSeqType, static_cast<int>(maxSeqLen), matrix, evaluer, compBiasCorr,
              compBiasCorrScale, gapOpen, gapExtend, 0.0f, zdrop) {
    keys.reserve(300);
    members.reserve(300);
    results.reserve(300);
    placed.reserve(300);
}

Gatherer::~Gatherer() {}

void Gatherer::clear() {
    // gather appends and never clears, so this must run between two queries unless their hits are
    // meant to pile up.
    keys.clear();
    members.clear();
    results.clear();
    placed.clear();
}

void Gatherer::gather(DBReader<unsigned int> &resultDb, size_t entry, Sequence &query, DBReader<unsigned int> &targets,
                      int thread, const GatherOptions &options) {
    const unsigned int queryKey = resultDb.getDbKey(entry);
    const char *resultName = resultDb.getDataFileName();
    const size_t queryLength = static_cast<size_t>(query.length);
    const bool queryNucleotide = Dbtype::base(query.seqType) == Dbtype::Nucleotide;
    const bool targetNucleotide = Dbtype::base(target.seqType) == Dbtype::Nucleotide;
    // A nucleotide query may be wrapped; an amino-acid side against a
    // nucleotide one may have a backtrace counted in nucleotides, which is
    // walked in residue columns.
    const unsigned int forms =
        (queryNucleotide ? ResultEntry::WrappedQuery : ResultEntry::PlainRecords) |
        (queryNucleotide != targetNucleotide ? ResultEntry::NucleotideRuns : ResultEntry::PlainRecords);
    bool queryLoaded = false;
    for (const char *line = ResultEntry::read(resultDb, entry, thread, true); *line != '\0'; line = nextLine(line)) {
        if (*line == '\n') {
            continue;
        }
        const unsigned int key = lineKey(line);
        const size_t fields = countFields(line);
        // The query's own line is taken out before the e-value test, so a requested self result is
        // recorded whatever its e-value. It is not added to the four hit lists.
        if (key == queryKey && options.sameDatabase) {
            if (options.selfResults != nullptr) {
                options.selfResults->push_back(
                    ResultEntry::parseRecord(line, false, queryKey, resultName, queryLength, queryLength, forms));
            }
            continue;
        }
        // The limit is strict, so a hit with exactly the limit value is dropped. Lines with fewer
        // than four fields read as 0 and pass any positive limit.
        if (options.applyEvalue && !(options.evalueBelow > lineEvalue(line, fields))) {
            continue;
        }
        const size_t id = targets.getId(key);
        if (id == UINT_MAX) {
            Debug(Debug::ERROR) << "Sequence " << key << " does not exist in target sequence database\n";
            EXIT(EXIT_FAILURE);
        }
        target.mapSequence(id, key, targets.getData(id, thread), static_cast<unsigned int>(targets.getSeqLen(id)));
        keys.push_back(key);
        // The codes are copied because the target sequence is overwritten by the next hit. The
        // copy must be in the list before placeOnQuery, which may reverse it in place.
        members.emplace_back(target.codes, target.codes + target.length);
        // Alignment records are checked whether or not their backtrace is used.
        Matcher::result_t result;
        if (fields >= 10) {
            result = ResultEntry::parseRecord(line, false, queryKey, resultName, queryLength,
                                              static_cast<size_t>(target.length), forms);
        }
        if (fields > 10) {
            // The record is stored as parsed, before conversion and placement, so results keeps
            // the original coordinates while placed holds those that fit the member codes.
            results.push_back(result);
            if (ResultEntry::countsNucleotides(result)) {
                result.backtrace = ResultEntry::residueColumns(result.backtrace);
            }
            placeOnQuery(result, members.back(), queryLength, Dbtype::base(target.seqType) == Dbtype::Nucleotide,
                         *matrix);
            // The check follows placement because it walks upwards from the start positions, which
            // a reversed or wrapped record does not allow before that.
            checkBacktrace(result, queryKey, queryLength, static_cast<size_t>(target.length));
            placed.push_back(std::move(result));
        } else {
            // Nucleotides align only along a diagonal, which a record without
            // backtrace does not pass on: the aligner's error, before it takes
            // a nucleotide sequence with this amino-acid matrix.
            if (queryNucleotide || targetNucleotide) {
                Debug(Debug::ERROR) << "Query sequence " << queryKey
                                    << " has a result with no diagonal information. Please check your database.\n";
                EXIT(EXIT_FAILURE);
            }
            // Preparing the aligner is put off until a hit needs it and done once per call. The
            // flag is local because the query can differ in the next call.
            if (!queryLoaded) {
                matcher.initQuery(&query);
                queryLoaded = true;
            }
            results.push_back(
                matcher.getSWResult(&target, INT_MAX, false, 0, 0.0f, FLT_MAX, Matcher::SW_BACKTRACE, 0, false, false));
            // The aligner works on the member as it was mapped, so here the same record serves as
            // result and as placed alignment.
            placed.push_back(results.back());
        }
    }
}

Shared::Shared(const Parameters &par, DBReader<unsigned int> &targets, size_t maxSeqLen, size_t maxSetSize,
               int queryType, int targetType)
    : matrix(new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, -0.2f)), evaluer(nullptr) {
    const int gapOpen = par.gapOpen.values.aminoacids();
    const int gapExtend = par.gapExtend.values.aminoacids();
    // The e-value object is built from the matrix, so the matrix has to exist first, and the
    // destructor releases the two in the reverse order.
    evaluer = new EvalueComputation(targets.getAminoAcidDBSize(), matrix, gapOpen, gapExtend);
    // The setup is filled by position and holds plain pointers to the matrix and the e-value
    // object; it does not own them.
    setup = {
        maxSeqLen, maxSetSize, queryType, targetType, matrix, evaluer, par.compBiasCorr != 0, par.compBiasCorrScale,
        gapOpen,   gapExtend,  par.zdrop};
}

Shared::~Shared() {
    delete evaluer;
    delete matrix;
}

// Query, gatherer, aligner and filter are all working state that changes with the data, so a
// worker must not be shared between threads.
Worker::Worker(const Setup &setup)
    : query(setup.maxSeqLen, setup.queryType, setup.matrix, 0, false, setup.compBiasCorr),
      gatherer(setup.maxSeqLen, setup.queryType, setup.targetType, setup.matrix, setup.evaluer, setup.compBiasCorr,
               setup.compBiasCorrScale, setup.gapOpen, setup.gapExtend, setup.zdrop),
      aligner(setup.maxSeqLen, setup.matrix),
      filter(static_cast<int>(setup.maxSeqLen + 1), static_cast<int>(setup.maxSetSize), setup.matrix, setup.gapOpen,
             setup.gapExtend) {}

void Worker::mapQuery(DBReader<unsigned int> &queries, unsigned int queryKey, const std::string &resultName,
                      int thread) {
    // The key is resolved to an id first, because ids address the entries of this reader. This
    // call must come before gather, which reads the length and type of the mapped query.
    const unsigned int queryId = ResultEntry::queryId(queries, queryKey, resultName);
    query.mapSequence(queryId, queryKey, queries.getData(queryId, thread),
                      static_cast<unsigned int>(queries.getSeqLen(queryId)));
}

} // namespace ResultMsa
