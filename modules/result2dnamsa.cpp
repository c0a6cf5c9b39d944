// result2dnamsa: nucleotide search results as MSAs laid out on the query's
// columns: hit residues without a query column are dropped, reverse-strand
// hits are written as the reverse complement. The rows copy the stored text.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "Matcher.h"
#include "Orf.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "ResultMsa.h"

#include <algorithm>
#include <climits>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
// The stored entry without its NUL: text and newline.
void appendEntry(DBWriter &writer, DBReader<unsigned int> &reader, unsigned int id, int thread) {
    const char *data = reader.getData(id, thread);
    const size_t length = reader.getEntryLen(id);
    // The entry length counts the closing NUL, so one byte less is written; the check keeps a
    // length of 0 from wrapping to a huge size_t.
    writer.writeAdd(data, length > 0 ? length - 1 : 0, thread);
}

// One hit on the query's columns. Target positions outside the stored text
// (a backtrace reaching past the target) are written as gaps.
void buildRow(std::string &row, Matcher::result_t hit, const char *target, long targetLength) {
    bool complement;
    // A descending query is turned round so that columns fill from left to right: the target ends
    // are swapped and the backtrace reversed. Query 9 to 5 on target 20 to 24 is then read from 24
    // down to 20 and complemented. If the target descends as well, the two turns cancel and it is
    // read forward.
    if (hit.qStartPos > hit.qEndPos) {
        complement = hit.dbStartPos <= hit.dbEndPos;
        std::swap(hit.dbStartPos, hit.dbEndPos);
        std::reverse(hit.backtrace.begin(), hit.backtrace.end());
    } else {
        complement = hit.dbStartPos > hit.dbEndPos;
    }
    row.clear();
    // The query ends were not swapped above, so the smaller one gives the gaps before the hit. A
    // negative value is held at 0, as the cast would turn it into a huge count.
    row.append(static_cast<size_t>(std::max(0, std::min(hit.qStartPos, hit.qEndPos))), '-');
    // Counts the target letters passed by M and D, not the columns written. With qLen 10, query 2
    // to 5, target from 7 and backtrace MMDIM, the row is two gaps, letters 7 and 8, a gap, letter
    // 10 and four gaps: 10 columns.
    long k = 0;
    // Each letter stands for one column. Digits match no branch, so a run-length backtrace such as
    // 3M would count as a single M.
    for (const char letter : hit.backtrace) {
        if (letter == 'M') {
            const long position = complement ? hit.dbStartPos - k : hit.dbStartPos + k;
            if (position >= 0 && position < targetLength) {
                // The byte value indexes the complement table, and unsigned char keeps a signed
                // char from giving a negative index.
                const unsigned char c = static_cast<unsigned char>(target[position]);
                row.push_back(complement ? Orf::iupacReverseComplementTable[c] : static_cast<char>(c));
            } else {
                row.push_back('-');
            }
            k++;
        } else if (letter == 'I') {
            row.push_back('-');
        } else if (letter == 'D') {
            k++;
        }
    }
    for (long q = std::max(hit.qStartPos, hit.qEndPos) + 1; q < hit.qLen; q++) {
        row.push_back('-');
    }
    row.push_back('\n');
}
} // namespace

int result2dnamsa(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> queries(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                   DBReader<unsigned int>::LoadData);
    queries.open(DBReader<unsigned int>::OrderNatural);
    DBReader<unsigned int> queryHeaders(par.db1.headerPath.c_str(), par.db1.headerIndexPath.c_str(), par.threads,
                                        DBReader<unsigned int>::LoadData);
    queryHeaders.open(DBReader<unsigned int>::OrderNatural);
    const bool sameDatabase = par.db1.path == par.db2.path;
    DBReader<unsigned int> *targets = &queries;
    DBReader<unsigned int> *targetHeaders = &queryHeaders;
    // With one path for both, the target pointers stay on the query readers and the database is
    // opened once.
    if (!sameDatabase) {
        targets = new DBReader<unsigned int>(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                             DBReader<unsigned int>::LoadData);
        targets->open(DBReader<unsigned int>::OrderNatural);
        targetHeaders = new DBReader<unsigned int>(par.db2.headerPath.c_str(), par.db2.headerIndexPath.c_str(),
                                                   par.threads, DBReader<unsigned int>::LoadData);
        targetHeaders->open(DBReader<unsigned int>::OrderNatural);
    }
    DBReader<unsigned int> results(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                   DBReader<unsigned int>::LoadData);
    results.open(DBReader<unsigned int>::OrderByOffset);
    DBWriter writer(par.db4.path.c_str(), par.db4.indexPath.c_str(), par.threads, par.compressed, Dbtype::MSA);
    writer.open();

    Debug(Debug::INFO) << "Query database size: " << queries.getSize() << " type: " << queries.getDbTypeName() << "\n";
    Debug(Debug::INFO) << "Target database size: " << targets->getSize() << " type: " << targets->getDbTypeName()
                       << "\n";
    Debug::Progress progress(results.getSize());
#pragma omp parallel
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        // Declared inside the parallel region, so each thread has its own pair, reused from entry
        // to entry.
        std::vector<Matcher::result_t> hits;
        std::string row;
#pragma omp for schedule(dynamic, 10)
        for (size_t id = 0; id < results.getSize(); id++) {
            progress.updateProgress();
            hits.clear();
            const unsigned int key = results.getDbKey(id);
            const unsigned int queryId = queries.getId(key);
            // Each result key gets an entry even without hits; it then holds just the query, or
            // nothing with skipQuery.
            writer.writeStart(thread);
            if (!par.skipQuery) {
                writer.writeAdd(">", 1, thread);
                appendEntry(writer, queryHeaders, queryId, thread);
                appendEntry(writer, queries, queryId, thread);
            }
            Matcher::readAlignmentResults(hits, ResultEntry::read(results, id, thread), false);
            for (const Matcher::result_t &hit : hits) {
                const unsigned int targetId = targets->getId(hit.dbKey);
                writer.writeAdd(">", 1, thread);
                appendEntry(writer, *targetHeaders, targetId, thread);
                const char *target = targets->getData(targetId, thread);
                buildRow(row, hit, target, static_cast<long>(targets->getSeqLen(targetId)));
                writer.writeAdd(row.c_str(), row.size(), thread);
            }
            writer.writeEnd(key, thread);
        }
    }
    writer.close(true, true);
    results.close();
    queryHeaders.close();
    queries.close();
    // With a shared database the pointers refer to the local readers closed just above, which must
    // not be deleted.
    if (!sameDatabase) {
        targetHeaders->close();
        targets->close();
        delete targetHeaders;
        delete targets;
    }
    return EXIT_SUCCESS;
}
