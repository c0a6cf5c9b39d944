// createtsv: a line-based result database as one tab-separated table in
// which the keys are replaced by sequence identifiers from header
// databases: query identifier, target identifier, then the rest of the line.
// The clustering workflows write their cluster table with it.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "EntryLines.h"
#include "FileUtil.h"
#include "IndexReader.h"
#include "ModuleChecks.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "Util.h"

#include <atomic>
#include <string>

namespace {
unsigned int headerKind(int idxSeqSrc, const std::string &db) {
    if (idxSeqSrc == 1) {
        return IndexReader::HEADER_DATA;
    }
    if (idxSeqSrc == 2 || Dbtype::base(FileUtil::parseDbType(db.c_str())) == Dbtype::Nucleotide) {
        return IndexReader::SOURCE_HEADER_DATA;
    }
    return IndexReader::HEADER_DATA;
}

// The identifier of a key: its quoted header line or its accession.
std::string identifier(DBReader<unsigned int> &headers, unsigned int key, bool fullHeader, int thread) {
    const size_t id = headers.getId(key);
    const char *header = headers.getData(id, thread);
    if (fullHeader) {
        const char *end = EntryLines::lineEnd(header);
        return "\"" + std::string(header, end - header) + "\"";
    }
    return Util::parseFastaHeader(header);
}
// The rows of one result entry: query identifier, target identifier, then
// the rest of the line.
struct TsvRows {
    DBReader<unsigned int> &queryHeaders;
    DBReader<unsigned int> &targetHeaders;
    bool hasTarget;
    bool fullHeader;
    bool firstSeqAsRepr;
    int column;
    // Lines converted and lines skipped for lack of the target column, over
    // all threads.
    std::atomic<size_t> &converted;
    std::atomic<size_t> &tooShort;

    void append(const char *entry, unsigned int key, unsigned int thread, std::string &text) const {
        std::string query = identifier(queryHeaders, key, fullHeader, thread);
        const char *starts[255];
        bool first = true;
        for (const char *line = entry; line != nullptr && *line != '\0'; line = EntryLines::nextLine(line)) {
            const char *end = EntryLines::lineEnd(line);
            std::string target;
            const char *rest = line;
            if (column > 0) {
                if (EntryLines::columns(line, starts, 255) < static_cast<size_t>(column)) {
                    Debug(Debug::WARNING) << "Not enough columns!\n";
                    tooShort++;
                    continue;
                }
                converted++;
                const char *field = starts[column - 1];
                const std::string fieldText(field, EntryLines::fieldEnd(field) - field);
                if (hasTarget) {
                    unsigned int targetKey = 0;
                    ModuleChecks::leadingKey(fieldText, targetKey);
                    target = identifier(targetHeaders, targetKey, fullHeader, thread);
                } else {
                    target = fieldText;
                }
                if (column == 1) {
                    rest = EntryLines::fieldEnd(field);
                }
            }
            if (first && firstSeqAsRepr) {
                query = target;
            }
            first = false;
            text.append(query).append(1, '\t').append(target);
            if (column != 1) {
                text.append(1, '\t');
            }
            text.append(rest, end - rest).append(1, '\n');
        }
    }
};
} // namespace

int createtsv(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    const size_t paths = par.positionalArgs.size();
    if (paths != 3 && paths != 4) {
        Debug(Debug::ERROR) << "createtsv needs 3 or 4 paths: queryDB [targetDB] resultDB tsvFile\n";
        EXIT(EXIT_FAILURE);
    }
    const bool hasTarget = paths == 4;
    const std::string &queryDb = par.positionalArgs[0];
    const std::string targetDb = hasTarget ? par.positionalArgs[1] : std::string();
    const std::string &resultDb = par.positionalArgs[paths - 2];
    const std::string &output = par.positionalArgs[paths - 1];
    ModuleChecks::refuseOutputOverInputs(output, {queryDb, targetDb, resultDb});
    // Lines are split into at most 255 columns.
    if (par.targetColumn > 255) {
        Debug(Debug::ERROR) << "--target-column " << par.targetColumn << " is outside its range 0 to 255\n";
        EXIT(EXIT_FAILURE);
    }

    IndexReader queryHeaders(queryDb, par.threads, headerKind(par.idxSeqSrc, queryDb), 3);
    IndexReader *targetHeaders = nullptr;
    if (hasTarget && targetDb != queryDb) {
        targetHeaders = new IndexReader(targetDb, par.threads, headerKind(par.idxSeqSrc, targetDb), 1);
    }
    DBReader<unsigned int> &qHeaders = *queryHeaders.sequenceReader;
    DBReader<unsigned int> &tHeaders = targetHeaders != nullptr ? *targetHeaders->sequenceReader : qHeaders;

    DBReader<unsigned int> results(resultDb.c_str(), (resultDb + ".index").c_str(), par.threads,
                                   DBReader<unsigned int>::LoadData);
    // Key order, one contiguous block per thread joined in thread order: the
    // table is the same for every thread count, and for any layout of the
    // result's data file (which a writer with several threads leaves in the
    // order its threads finished).
    results.open(DBReader<unsigned int>::OrderNatural);
    const unsigned int slots = ParallelEntries::orderedSlots(par.threads, results.getSize());

    const bool flat = !par.dbOutput;
    DBWriter writer(output.c_str(), (output + ".index").c_str(), slots, flat ? DBWriter::ModeFlat : par.compressed,
                    flat ? Dbtype::Omit : Dbtype::Generic);
    writer.open();

    std::atomic<size_t> converted(0);
    std::atomic<size_t> tooShort(0);
    TsvRows rows = {qHeaders,          tHeaders,        hasTarget, par.fullHeader,
                    par.firstSeqAsRepr, par.targetColumn, converted, tooShort};
    Debug::Progress progress(results.getSize());
    ParallelEntries::runOrdered(slots, results.getSize(), progress, ModuleChecks::TextBuffer{10240},
                                [&](std::string &text, size_t i, unsigned int thread) {
                                    const unsigned int key = results.getDbKey(i);
                                    rows.append(hasTarget ? ResultEntry::read(results, i, thread)
                                                          : results.getData(i, thread),
                                                key, thread, text);
                                    writer.writeData(text.c_str(), text.size(), key, thread, !flat);
                                    text.clear();
                                });
    // A column that no line has is no column of this result: an empty
    // table would pass for a converted one.
    if (tooShort > 0 && converted == 0) {
        Debug(Debug::ERROR) << "--target-column " << par.targetColumn << " is outside the columns of " << resultDb
                            << ": none of its lines has that many\n";
        EXIT(EXIT_FAILURE);
    }
    writer.close(flat, true);
    results.close();
    delete targetHeaders;
    return EXIT_SUCCESS;
}
