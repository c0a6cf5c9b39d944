// swapresults and swapdb: transpose a result database so that the entry of
// every key named in a first column lists the entries that named it.
// swapresults rewrites prefilter and alignment lines for the other direction
// (positions, lengths and the gap letters of the backtrace exchanged, e-value
// recomputed against the query database, diagonal negated) and sorts them;
// swapdb copies the rest of each line unchanged.
#include "BaseMatrix.h"
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "IndexReader.h"
#include "Matcher.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "SubstitutionMatrix.h"
#include "result/ResultLines.h"
#include "result/Transposition.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {
using ResultLines::countColumns;

// detectFormat settles this once, and every line of the database is then read accordingly. With
// both flags false the lines are prefilter hits of three columns.
struct LineFormat {
    bool alignment = false;
    bool backtrace = false;
};

// Judges the whole database by the first line of its first non-empty entry: 3 columns leave both
// flags false, 10 set alignment, 11 or more set backtrace as well. An entry that starts with a
// newline ends the search with both flags false, and so does a database that holds nothing but
// empty entries.
LineFormat detectFormat(DBReader<unsigned int> &input) {
    LineFormat f;
    for (size_t i = 0; i < input.getSize(); ++i) {
        const char *data = input.getData(i, 0);
        if (*data == '\0') {
            continue;
        }
        if (*data != '\n') {
            const size_t columns = countColumns(data, data + strlen(data));
            f.alignment = columns > 9;
            f.backtrace = columns > 10;
        }
        break;
    }
    return f;
}

// The lengths of the sequences of one database by key; UnknownLength for a
// key it lacks.
class SequenceLengths {
  public:
    void read(DBReader<unsigned int> &reader) {
        byKey.reserve(reader.getSize());
        for (size_t i = 0; i < reader.getSize(); ++i) {
            byKey.emplace_back(reader.getDbKey(i), reader.getSeqLen(i));
        }
        // of() finds keys by bisection, so the pairs have to be sorted before the first lookup.
        std::sort(byKey.begin(), byKey.end());
    }
    size_t of(unsigned int key) const {
        // Length 0 makes the probe sort before any real pair with the same key. With (3,120) and
        // (7,85) stored, key 7 lands on (7,85) and gives 85; key 5 lands there too, but the key
        // differs and the result is UnknownLength.
        auto it = std::lower_bound(byKey.begin(), byKey.end(), std::make_pair(key, size_t(0)));
        return it != byKey.end() && it->first == key ? it->second : ResultEntry::UnknownLength;
    }

  private:
    std::vector<std::pair<unsigned int, size_t>> byKey;
};

// Ends the run. The printed text is cut at the first newline, or at end if there is none, because
// line points into a larger buffer of lines.
void refuseColumnCount(const char *line, const char *end, size_t columns) {
    Debug(Debug::ERROR) << "Invalid prefilter input: cols = " << columns
                        << " wordCnt[0]: " << std::string(line, std::find(line, end, '\n')) << "\n";
    EXIT(EXIT_FAILURE);
}

// Prefilter hit "key score diagonal" seen from the other side; the line was
// checked before it was regrouped.
Matcher::result_t swappedPrefilterHit(const char *line, const char *end, const char *dbName) {
    const size_t columns = countColumns(line, end);
    if (columns != 3) {
        refuseColumnCount(line, end, columns);
    }
    // After regrouping, the first column holds the key of the entry the line came from, so the key
    // parsed here as the target is the former query.
    const hit_t h = ResultLines::parsePrefilterHit(line, Matcher::parseTargetKey(line, 0, dbName), dbName);
    Matcher::result_t r;
    r.dbKey = h.targetId;
    r.score = h.score;
    // A prefilter hit has no e-value. The negated score stands in for it, so a hit of score 80
    // gets -80 and ranks before one of score 50 with -50 when e-values are sorted upwards.
    r.eval = -static_cast<double>(static_cast<float>(r.score));
    // The alignment length is unused for prefilter hits and carries the diagonal instead. Diagonal
    // 5 is negated to -5 and stored as 65531; writeSwappedKey casts it back to int16_t and gets -5
    // again.
    r.alnLength = static_cast<uint16_t>(static_cast<int16_t>(-h.diagonal));
    return r;
}

void exchangeGapLetters(std::string &backtrace) {
    for (char &c : backtrace) {
        c = c == 'I' ? 'D' : (c == 'D' ? 'I' : c);
    }
}

// Shared by all threads while the lines are regrouped. records, texts and lines have one slot per
// thread, and a thread touches only its own; the other fields are set up beforehand and only read
// then. evaluer is not owned and has to outlive the transposition.
struct SwapRun {
    LineFormat format;
    std::string inputName;
    SequenceLengths queryLengths;
    bool queryNucleotide = false;
    SequenceLengths targetLengths;
    EvalueComputation *evaluer = nullptr;
    double evalThr = 0;
    std::vector<unsigned int> targetKeys; // sorted
    std::vector<std::vector<Matcher::result_t>> records;
    std::vector<std::string> texts;
    std::vector<std::string> lines;
};

// Receives the regrouped lines of one key, parses them into the thread's records, sorts these and
// prints them into the thread's text, which is written as one entry. Records and text are empty
// again on return, also on the early one, and the next key handled by this thread relies on that.
void writeSwappedKey(SwapRun &run, unsigned int key, const char *begin, const char *end, unsigned int thread,
                     DBWriter &writer) {
    std::vector<Matcher::result_t> &records = run.records[thread];
    std::string &text = run.texts[thread];
    bool dropped = false;
    for (const char *line = begin; line < end;) {
        const char *next = std::find(line, end, '\n');
        // A last line without a newline makes find return end; staying there instead of stepping
        // past it ends the loop.
        next = next < end ? next + 1 : end;
        if (run.format.alignment) {
            Matcher::result_t r = Matcher::parseAlignmentRecord(line, true);
            const double raw = run.evaluer->computeRawScoreFromBitScore(r.score);
            // This has to come before the lengths are exchanged: dbLen is still the length of the
            // old target, which is the query of the swapped line. For a query of 100 letters and a
            // target of 250, the e-value is computed for 250, and afterwards qLen is 250 and dbLen
            // 100.
            r.eval = run.evaluer->computeEvalue(raw, r.dbLen);
            std::swap(r.qStartPos, r.dbStartPos);
            std::swap(r.qEndPos, r.dbEndPos);
            std::swap(r.qLen, r.dbLen);
            if (run.format.backtrace) {
                exchangeGapLetters(r.backtrace);
            }
            if (r.eval > run.evalThr) {
                dropped = true;
            } else {
                records.push_back(std::move(r));
            }
        } else {
            records.push_back(swappedPrefilterHit(line, next, run.inputName.c_str()));
        }
        line = next;
    }
    if (records.empty()) {
        // A key whose hits all failed the e-value threshold still gets an empty entry, and so does
        // a target that had no hits. Other keys without lines get no entry.
        if (dropped || std::binary_search(run.targetKeys.begin(), run.targetKeys.end(), key)) {
            writer.writeData("", 0, key, thread);
        }
        return;
    }
    // The lines come from the entries of different queries, so the order inside those entries says
    // nothing about the order needed here.
    std::sort(records.begin(), records.end(), Matcher::compareHits);
    std::string &buffer = run.lines[thread];
    for (const Matcher::result_t &r : records) {
        if (run.format.alignment) {
            // Backtraces differ in length, so the room is set anew for each record: one character
            // per backtrace letter plus 256 for the other columns.
            buffer.resize(256 + r.backtrace.size());
            text.append(buffer.data(), Matcher::resultToBuffer(&buffer[0], r, run.format.backtrace, false, false));
        } else {
            ResultLines::appendPrefilterHit(text, r.dbKey, r.score, static_cast<int16_t>(r.alnLength));
        }
    }
    writer.writeData(text.data(), text.size(), key, thread);
    text.clear();
    records.clear();
}

// Fills in what both commands share. The extra keys and the line check keep their defaults unless
// the caller sets them, as swapresults does.
TranspositionSetup setupFor(const Parameters &par, const std::string &out, const std::string &outIndex, int dbtype,
                            unsigned int lastKey) {
    TranspositionSetup s;
    s.lastKey = lastKey;
    s.outData = out;
    s.outIndex = outIndex;
    s.dbtype = dbtype;
    s.threads = static_cast<unsigned int>(par.threads);
    s.compressed = par.compressed;
    s.splitMemoryLimit = par.splitMemoryLimit;
    return s;
}
} // namespace

int swapresults(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    const int preload = par.dbLoadMode == 2 ? 0 : IndexReader::PRELOAD_INDEX;
    SwapRun run;
    std::unique_ptr<BaseMatrix> matrix;
    unsigned int lastKey = 0;
    size_t queryResidues = 0;
    std::vector<unsigned int> queryKeys;
    int gapOpen, gapExtend;
    {
        // Both readers live only inside this block and are gone before the result database is
        // opened. The lengths, keys and residue count needed later are therefore copied out of
        // them.
        IndexReader query(par.db1.path, par.threads, IndexReader::SEQUENCE_DATA, preload,
                          DBReader<unsigned int>::LoadData);
        queryResidues = query.sequenceReader->getAminoAcidDBSize();
        run.queryLengths.read(*query.sequenceReader);
        run.queryNucleotide = Dbtype::base(query.sequenceReader->getDbtype()) == Dbtype::Nucleotide;
        for (size_t i = 0; i < query.sequenceReader->getSize(); ++i) {
            queryKeys.push_back(query.sequenceReader->getDbKey(i));
        }
        std::sort(queryKeys.begin(), queryKeys.end());
        IndexReader target(par.db2.path, par.threads, IndexReader::SEQUENCE_DATA, preload,
                           DBReader<unsigned int>::LoadData);
        DBReader<unsigned int> &targets = *target.sequenceReader;
        lastKey = targets.getLastKey();
        run.targetLengths.read(targets);
        run.targetKeys.reserve(targets.getSize());
        for (size_t i = 0; i < targets.getSize(); ++i) {
            run.targetKeys.push_back(targets.getDbKey(i));
        }
        std::sort(run.targetKeys.begin(), run.targetKeys.end());
        // The targets act as queries after the swap, and their type selects the matrix and the gap
        // costs. Both branches have to set gapOpen and gapExtend, which have no initial value.
        if (Dbtype::base(targets.getDbtype()) == Dbtype::Nucleotide) {
            matrix.reset(new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, 0.0f));
            gapOpen = par.gapOpen.values.nucleotides();
            gapExtend = par.gapExtend.values.nucleotides();
        } else {
            matrix.reset(new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f));
            gapOpen = par.gapOpen.values.aminoacids();
            gapExtend = par.gapExtend.values.aminoacids();
        }
    }
    // In the swapped lines the old query database is the one being searched, so its residue count
    // is the database size for the e-values.
    EvalueComputation evaluer(queryResidues, matrix.get(), gapOpen, gapExtend);
    run.evaluer = &evaluer;
    run.evalThr = par.evalThr;

    DBReader<unsigned int> input(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                 DBReader<unsigned int>::LoadData);
    input.open(DBReader<unsigned int>::OrderPhysical);
    // The entry keys become target keys of the swapped lines: each must be a
    // query of the query database.
    for (size_t i = 0; i < input.getSize(); ++i) {
        if (!std::binary_search(queryKeys.begin(), queryKeys.end(), input.getDbKey(i))) {
            ResultEntry::refuseMissingQuery(input.getDbKey(i), par.db3.path, par.db1.path);
        }
    }
    run.format = detectFormat(input);
    run.records.resize(static_cast<size_t>(par.threads));
    run.texts.resize(static_cast<size_t>(par.threads));
    run.lines.resize(static_cast<size_t>(par.threads));
    for (size_t t = 0; t < run.records.size(); ++t) {
        run.records[t].reserve(300);
        run.texts[t].reserve(100000);
    }
    TranspositionSetup setup = setupFor(par, par.db4.path, par.db4.indexPath, input.getDbtype(), lastKey);
    // Every target gets an entry, an empty one when no query hit it.
    setup.extraKeys = run.targetKeys;
    setup.checkRecords = true;
    // Every record is checked against the query of its entry and the target
    // it names before it is turned round.
    run.inputName = input.getDataFileName();
    // The lambda holds run by reference, so run has to stay alive until the transposition returns,
    // and its format and name have to be set before that starts. The parsed values are discarded;
    // the calls are made for their checks alone.
    setup.checkLine = [&run](unsigned int entryKey, const char *line) {
        const char *name = run.inputName.c_str();
        if (run.format.alignment) {
            // The target key is read first because the full parse needs the length of that target.
            const unsigned int targetKey = Matcher::parseTargetKey(line, entryKey, name);
            // Nothing here walks a backtrace: one counted in nucleotides
            // against an amino-acid side is turned round as it is.
            ResultEntry::parseRecord(line, true, entryKey, name, run.queryLengths.of(entryKey),
                                     run.targetLengths.of(targetKey),
                                     (run.queryNucleotide ? ResultEntry::WrappedQuery : ResultEntry::PlainRecords) |
                                         ResultEntry::NucleotideRuns);
            return;
        }
        const char *end = line + strcspn(line, "\n");
        const size_t columns = countColumns(line, end);
        if (columns != 3) {
            refuseColumnCount(line, end, columns);
        }
        ResultLines::parsePrefilterHit(line, entryKey, name);
    };
    transposeByFirstColumn(input, setup,
                           [&run](unsigned int key, const char *begin, const char *end, unsigned int thread,
                                  DBWriter &writer) { writeSwappedKey(run, key, begin, end, thread, writer); });
    input.close();
    return EXIT_SUCCESS;
}

int swapdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> input(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                 DBReader<unsigned int>::LoadData);
    input.open(DBReader<unsigned int>::OrderPhysical);
    // No second database is opened that could tell the largest key, so the bound is the largest
    // value an unsigned key can take.
    const TranspositionSetup setup = setupFor(par, par.db2.path, par.db2.indexPath, input.getDbtype(), UINT_MAX);
    transposeByFirstColumn(
        input, setup, [](unsigned int key, const char *begin, const char *end, unsigned int thread, DBWriter &writer) {
            // A key without lines gets no entry here, whereas swapresults writes empty entries for
            // all its targets.
            if (end > begin) {
                writer.writeData(begin, static_cast<size_t>(end - begin), key, thread);
            }
        });
    input.close();
    return EXIT_SUCCESS;
}
