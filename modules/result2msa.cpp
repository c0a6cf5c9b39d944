// result2msa: the search result of every query as a query-centred MSA, written
// as aligned FASTA (optionally with a header summary line), A3M (optionally with
// each hit's alignment fields on its name line) or Stockholm.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "FileUtil.h"
#include "IndexReader.h"
#include "MsaFilter.h"
#include "MultipleAlignment.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "QuelmoMPI.h"
#include "ResultEntry.h"
#include "ResultMsa.h"
#include "SubstitutionMatrix.h"
#include "UniprotHeaderSummarizer.h"
#include "Util.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// Turns search result entries into text alignments whose row 0 is the query. result2msa opens the
// readers, the writer and the shared scoring setup once; then each thread, with its own worker,
// maps a query, gathers its hits, places them in an MSA, optionally filters it and formats the
// kept rows into one string for the writer. Row r of the MSA belongs to hit r - 1 in the
// gatherer's arrays, and the formatting relies on that pairing throughout. The MSA and the
// gathered hits last for one query and are released after its text is written.
enum MsaFormat { FASTA = 2, FASTA_SUMMARY = 3, STOCKHOLM = 4, A3M = 5, A3M_ALN_INFO = 6 };

// True when no column holds a residue code, which includes a row of length 0. Codes up to ANY
// count as residues, so a row made only of unknown residues is not empty.
bool rowIsEmpty(const char *row, size_t length) {
    for (size_t c = 0; c < length; c++) {
        if (static_cast<unsigned char>(row[c]) <= MultipleAlignment::ANY) {
            return false;
        }
    }
    return true;
}

// Codes above ANY have no entry to look up in codeToLetter and are written as '-'.
void appendLetters(std::string &out, const char *row, size_t length, const char *codeToLetter) {
    for (size_t c = 0; c < length; c++) {
        const unsigned char code = static_cast<unsigned char>(row[c]);
        out.push_back(code <= MultipleAlignment::ANY ? codeToLetter[code] : '-');
    }
}

// A hit row in A3M: match columns from the MSA row, and the target residues the
// backtrace aligns to no query column as lower-case letters between them.
void appendA3mRow(std::string &out, const char *row, size_t length, const Matcher::result_t &result,
                  const std::vector<unsigned char> &target, const char *codeToLetter) {
    const std::string &bt = result.backtrace;
    size_t b = 0;
    size_t t = 0;
    for (size_t c = 0; c < length; c++) {
        const unsigned char code = static_cast<unsigned char>(row[c]);
        if (code <= MultipleAlignment::ANY) {
            out.push_back(codeToLetter[code]);
            b++;
            t++;
        } else {
            out.push_back('-');
        }
        while (b < bt.size() && bt[b] == 'I') {
            b++;
        }
        while (b < bt.size() && bt[b] == 'D') {
            // t is relative to the start of the alignment: with dbStartPos 10 and one match
            // already used, the first D reads target position 11.
            const size_t position = static_cast<size_t>(result.dbStartPos) + t;
            // checkBacktrace has kept every D inside the target.
            if (position < target.size()) {
                out.push_back(static_cast<char>(tolower(codeToLetter[target[position]])));
            }
            b++;
            t++;
        }
    }
}

// The alignment fields of a hit without its target key and line feed.
void appendAlignmentInfo(std::string &out, const Matcher::result_t &result) {
    char buffer[1024];
    const size_t length = Matcher::resultToBuffer(buffer, result, false, false, false);
    // The text is kept from its first tab on, so it can follow the name directly: key 12, tab,
    // 250, line feed leaves tab, 250. Without a tab start reaches length and nothing is appended.
    size_t start = 0;
    while (start < length && buffer[start] != '\t') {
        start++;
    }
    size_t end = length;
    if (end > start && buffer[end - 1] == '\n') {
        end--;
    }
    out.append(buffer + start, end - start);
}

} // namespace

int result2msa(int argc, const char **argv, const Command &command) {
    QuelmoMPI::init(argc, argv);
    Parameters &par = Parameters::getInstance();
    // Set before the command line is parsed, so filtering is off by default here but an option can
    // still turn it on.
    par.filterMsa = 0;
    par.parseParameters(argc, argv, command, true, 0, 0);
    const std::vector<int> qid = ResultMsa::parseQidList(par.qid);

    const bool sameDatabase = par.db1.path == par.db2.path;
    const int mode = par.msaFormatMode;
    // These modes end the process before any database is opened or output created.
    if (mode == 0 || mode == 1) {
        Debug(Debug::ERROR) << "Cannot use result2msa with indexed target database for CA3M output\n";
        EXIT(EXIT_FAILURE);
    }

    const int resultType = FileUtil::parseDbType(par.db3.path.c_str());
    // The flags sit in the upper 16 bits of the type. The test for -1 has to come first: as an
    // unsigned value -1 has every bit set, so an unreadable type would look as if it carried
    // NeedSrc.
    const bool needSrc = resultType != -1 && (((unsigned int)resultType >> 16) & DbtypeFlag::NeedSrc);
    const int preload = par.dbLoadMode == 2 ? 0 : 3;
    IndexReader targetSeqs(par.db2.path, par.threads,
                           needSrc ? IndexReader::SOURCE_SEQUENCE_DATA : IndexReader::SEQUENCE_DATA, preload,
                           DBReader<unsigned int>::LoadData, "");
    IndexReader targetHeaders(par.db2.path, par.threads,
                              needSrc ? IndexReader::SOURCE_HEADER_DATA : IndexReader::HEADER_DATA, preload,
                              DBReader<unsigned int>::LoadData, "");
    DBReader<unsigned int> *targetReader = targetSeqs.sequenceReader;
    DBReader<unsigned int> *targetHeaderReader = targetHeaders.sequenceReader;
    const int targetType = ResultMsa::sequenceType(targetSeqs);

    // With equal paths the query side borrows the target's readers, which belong to the
    // IndexReader objects. Only the branch below allocates readers, and the end of the function
    // deletes them under the same condition.
    DBReader<unsigned int> *queryReader = targetReader;
    DBReader<unsigned int> *queryHeaderReader = targetHeaderReader;
    int queryType = targetType;
    if (!sameDatabase) {
        queryReader = new DBReader<unsigned int>(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                                 DBReader<unsigned int>::LoadData);
        queryReader->open(DBReader<unsigned int>::OrderNatural);
        queryHeaderReader = new DBReader<unsigned int>(par.db1.headerPath.c_str(), par.db1.headerIndexPath.c_str(),
                                                       par.threads, DBReader<unsigned int>::LoadData);
        queryHeaderReader->open(DBReader<unsigned int>::OrderNatural);
        if (par.dbLoadMode != 2) {
            queryReader->readMmapedDataInMemory();
            queryHeaderReader->readMmapedDataInMemory();
        }
        queryType = queryReader->getDbtype();
    }
    // Either database may hold the longest sequence, and the shared buffers serve both queries and
    // targets.
    const size_t maxSeqLen = std::max(queryReader->getMaxSeqLen(), targetReader->getMaxSeqLen());

    DBReader<unsigned int> resultReader(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                        DBReader<unsigned int>::LoadData);
    const bool flatFile = mode == STOCKHOLM;
    // A flat file lists the queries in key order for any thread count.
    resultReader.open(flatFile ? DBReader<unsigned int>::OrderNatural : DBReader<unsigned int>::OrderByOffset);
    // The same number sets the writer's slots and the size of the thread team, so every thread
    // number is a valid slot.
    const unsigned int workers = ParallelEntries::orderedSlots(par.threads, resultReader.getSize());
    const ParallelEntries::Schedule schedule =
        flatFile ? ParallelEntries::Schedule::Static : ParallelEntries::Schedule::Dynamic;
    // Flat mode takes the place of the compression setting, so par.compressed has no effect on
    // Stockholm output.
    DBWriter writer(par.db4.path.c_str(), par.db4.indexPath.c_str(), workers, flatFile ? DBWriter::ModeFlat : par.compressed,
                    flatFile ? Dbtype::Omit : Dbtype::MSA);
    writer.open();

    // Each hit is one line and the query adds a row: if the largest entry has 99 lines, sets of up
    // to 100 rows must fit.
    const size_t maxSetSize = resultReader.maxCount('\n') + 1;
    // Declared outside the parallel region because every worker is built from its setup and must
    // not outlive it.
    ResultMsa::Shared shared(par, *targetReader, maxSeqLen, maxSetSize, queryType, targetType);
    SubstitutionMatrix &matrix = *shared.matrix;
    const ResultMsa::Setup &setup = shared.setup;
    ResultMsa::checkTypesAndPrintSizes(*queryReader, queryType, *targetReader, targetType);
    const char *codeToLetter = matrix.codeToLetter;
    Debug::Progress progress(resultReader.getSize());
#pragma omp parallel num_threads(workers)
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        // Created inside the parallel region, so the query, the gatherer, the aligner and the
        // filter are private to the thread and are reused from one query to the next.
        ResultMsa::Worker worker(setup);
        Sequence &query = worker.query;
        ResultMsa::Gatherer &gatherer = worker.gatherer;
        UniprotHeaderSummarizer summarizer;
        std::vector<std::string> headerTexts;
        std::vector<uint8_t> keep;
        std::string out;
        out.reserve(307200);
        ResultMsa::GatherOptions options;
        options.sameDatabase = sameDatabase;

        ParallelEntries::forEach(schedule, 10, 0, resultReader.getSize(), progress, [&](size_t id) {
            const unsigned int queryKey = resultReader.getDbKey(id);
            worker.mapQuery(*queryReader, queryKey, resultReader.getDataFileName(), thread);
            const unsigned int queryHeaderId = queryHeaderReader->getId(queryKey);
            // The return leaves only the lambda: this query gets no entry and the run goes on with
            // the next. Nothing has been gathered yet, so there is nothing to release.
            if (queryHeaderId == UINT_MAX) {
                Debug(Debug::WARNING) << "Invalid query header " << queryKey << "\n";
                return;
            }
            const char *queryHeaderData = queryHeaderReader->getData(queryHeaderId, thread);
            const size_t queryHeaderLength = queryHeaderReader->getEntryLen(queryHeaderId);
            // The length counts the closing NUL, which is dropped, while the header's own line
            // feed stays. The text is copied because, with equal paths, rowHeader reads target
            // headers through this same reader and thread while queryHeader is still needed.
            const std::string queryHeader(queryHeaderData, queryHeaderLength > 0 ? queryHeaderLength - 1 : 0);

            gatherer.gather(resultReader, id, query, *targetReader, thread,
                            options);
            MultipleAlignment::MSAResult msa =
                worker.aligner.computeMSA(&query, gatherer.members, gatherer.placed, !par.allowDeletion);
            const size_t rows = msa.setSize;
            const size_t length = msa.centerLength;
            // Without the filter every row stays marked as kept.
            keep.assign(rows, 1);
            if (par.filterMsa != 0) {
                // Fractions are passed as whole percentages, cut off rather than rounded: 0.505
                // becomes 50. The rows must keep their places, since the flags and the gatherer's
                // arrays are both read by row number afterwards.
                worker.filter.filter(static_cast<int>(rows), static_cast<int>(length),
                                     static_cast<int>(100.0 * par.cov), qid, par.qsc,
                                     static_cast<int>(100.0 * par.maxSeqId), par.diff, par.filterMinEnable,
                                     const_cast<const char **>(msa.msaSequence), false);
                // getKept is given a plain bool array, which std::vector<bool> could not supply
                // because it packs its elements.
                bool *flags = new bool[rows];
                worker.filter.getKept(flags, rows);
                for (size_t r = 0; r < rows; r++) {
                    keep[r] = flags[r] ? 1 : 0;
                }
                delete[] flags;
            }

            // Header text of every row (row 0 the query); hits fetched on demand.
            auto rowHeader = [&](size_t r) -> std::string {
                if (r == 0) {
                    return queryHeader;
                }
                // Row 0 returned above, so r - 1 cannot wrap below zero.
                const unsigned int headerId = targetHeaderReader->getId(gatherer.keys[r - 1]);
                const char *data = targetHeaderReader->getData(headerId, thread);
                const size_t len = targetHeaderReader->getEntryLen(headerId);
                return std::string(data, len > 0 ? len - 1 : 0);
            };
            // skipQuery leaves out only the printed row; the query still takes part in the
            // alignment, the filter and the summary.
            const size_t startRow = par.skipQuery ? 1 : 0;
            out.clear();
            if (mode == FASTA_SUMMARY) {
                headerTexts.clear();
                headerTexts.push_back(queryHeader);
                for (size_t r = 1; r < rows; r++) {
                    if (keep[r]) {
                        headerTexts.push_back(rowHeader(r));
                    }
                }
                // With prefix cl and query key 7 the line begins "#cl-7|". The summary covers the
                // query and the kept hits only.
                out.append("#").append(par.summaryPrefix).append("-").append(std::to_string(queryKey)).append("|");
                out.append(summarizer.summarize(headerTexts)).append("\n");
            }
            if (mode == STOCKHOLM) {
                out.append("# STOCKHOLM 1.0\n");
                // Without its row the query would not be named anywhere in the block, so the ID
                // line carries its name.
                if (par.skipQuery) {
                    out.append("#=GF ID ").append(Util::parseFastaHeader(queryHeader.c_str())).append("\n");
                }
            }
            for (size_t r = startRow; r < rows; r++) {
                if (!keep[r]) {
                    continue;
                }
                const char *row = msa.msaSequence[r];
                const bool empty = length == 0 || rowIsEmpty(row, length);
                if (mode == FASTA || mode == FASTA_SUMMARY) {
                    out.push_back('>');
                    // The header text brings its own line feed, so none is added here and the
                    // DUMMY name has to include one. The other formats use the parsed name and add
                    // the line end themselves.
                    out.append(empty ? std::string("DUMMY\n") : rowHeader(r));
                    appendLetters(out, row, length, codeToLetter);
                    out.push_back('\n');
                } else if (mode == STOCKHOLM) {
                    out.append(empty ? std::string("DUMMY") : Util::parseFastaHeader(rowHeader(r).c_str()));
                    out.push_back(' ');
                    appendLetters(out, row, length, codeToLetter);
                    out.push_back('\n');
                } else {
                    // Every mode that is not one of the three above ends up here, so a new format
                    // needs its own branch before this one.
                    out.push_back('>');
                    out.append(empty ? std::string("DUMMY") : Util::parseFastaHeader(rowHeader(r).c_str()));
                    // The query row has no result of its own, and r - 1 would be out of range for
                    // it.
                    if (mode == A3M_ALN_INFO && r > 0) {
                        appendAlignmentInfo(out, gatherer.results[r - 1]);
                    }
                    out.push_back('\n');
                    if (r == 0) {
                        appendLetters(out, row, length, codeToLetter);
                    } else {
                        // Needs the row, the placed alignment and the target residues of the same
                        // hit, because inserted residues are absent from the MSA row and must be
                        // read from the target.
                        appendA3mRow(out, row, length, gatherer.placed[r - 1], gatherer.members[r - 1], codeToLetter);
                    }
                    out.push_back('\n');
                }
            }
            if (mode == STOCKHOLM) {
                out.append("//\n");
            }
            writer.writeData(out.c_str(), out.size(), queryKey, thread, !flatFile);
            // Must follow the formatting, which reads the rows and the gathered hits. The gatherer
            // is emptied so that the next query on this thread starts without these hits.
            MultipleAlignment::deleteMSA(&msa);
            gatherer.clear();
        });
    }
    writer.close(true, true);
    resultReader.close();
    // In the shared case these pointers belong to targetSeqs and targetHeaders and must not be
    // deleted here.
    if (!sameDatabase) {
        queryReader->close();
        queryHeaderReader->close();
        delete queryReader;
        delete queryHeaderReader;
    }
    return EXIT_SUCCESS;
}
