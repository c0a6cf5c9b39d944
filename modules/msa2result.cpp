// msa2result: every MSA of an MSA database becomes member sequences (one per
// row, gaps removed, with headers) and one alignment entry holding, per row,
// the alignment of the MSA's consensus with that row, rescored. An MSA that
// cannot be read writes nothing.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "Matcher.h"
#include "MsaFilter.h"
#include "MsaReader.h"
#include "MultipleAlignment.h"
#include "PSSMCalculator.h"
#include "Parameters.h"
#include "ResultMsa.h"
#include "SubstitutionMatrix.h"

#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
// Splits each alignment into member sequences and then describes every member again as an
// alignment to the consensus. A running sum over record counts first gives each input entry its
// own block of member keys, so threads can number members without coordinating. Within an entry,
// the members are written before any filtering; the filter then limits only which rows shape the
// consensus. Finally each row, filtered out or not, is walked against that consensus, rescored
// with a letter-indexed table and appended to one result entry under the input key.
const size_t TABLE_SIZE = 123;

// The alignment of the consensus with one row, read off the MSA columns.
Matcher::result_t consensusAlignment(const char *row, const char *consensus, const std::vector<uint8_t> &removed,
                                     size_t columns, size_t kept, const char *codeToLetter, unsigned int key,
                                     std::string &queryText, std::string &memberText) {
    queryText.clear();
    memberText.clear();
    std::string states;
    int identities = 0;
    size_t j = 0;
    size_t t = 0;
    for (size_t c = 0; c < columns; c++) {
        char q;
        char m;
        // An empty mask means that no column was removed, so only the first cursor moves.
        if (removed.empty() || !removed[c]) {
            const unsigned char code = static_cast<unsigned char>(row[j]);
            q = consensus[j];
            m = code == MultipleAlignment::GAP ? '-' : codeToLetter[code];
            j++;
        } else {
            const unsigned char code = static_cast<unsigned char>(row[kept + t]);
            // Advance before the gap test, or a skipped gap would shift every later removed
            // column.
            t++;
            if (code == MultipleAlignment::GAP) {
                continue;
            }
            q = '-';
            m = codeToLetter[code];
        }
        if (q != '-' && m != '-') {
            states.push_back('M');
            queryText.push_back(q);
            memberText.push_back(m);
            identities += q == m ? 1 : 0;
        } else if (q != '-') {
            states.push_back('I');
            queryText.push_back(q);
        } else if (m != '-') {
            states.push_back('D');
            memberText.push_back(m);
        }
    }
    // Ends are inclusive and 0-based, so a row without residues has length 0 and end -1. Identity
    // is taken over all states, gaps included, and the empty case avoids dividing by zero.
    const int queryLength = static_cast<int>(queryText.size());
    const int memberLength = static_cast<int>(memberText.size());
    const float identity = states.empty() ? 0.0f : static_cast<float>(identities) / static_cast<float>(states.size());
    // Score and E-value start at 0 here; the caller rescores the result before writing it.
    return Matcher::result_t(key, 0, 1.0f, 1.0f, identity, 0.0, static_cast<int>(states.size()), 0, queryLength - 1,
                             queryLength, 0, memberLength - 1, memberLength, states);
}
} // namespace

int msa2result(int argc, const char **argv, const Command &command) {
    std::vector<uint32_t> firstKeys;
    MsaCommand job(argc, argv, command, &firstKeys);
    Parameters &par = job.par;
    const std::vector<int> &qid = job.qid;
    MsaInput &input = job.input;
    const size_t width = job.width;
    const size_t capacity = job.capacity;
    uint32_t next = 0;
    // Replaces each record count by the first key of its block: counts 3, 0, 2 become 0, 3, 3 and
    // next ends at 5. An entry that is later skipped leaves its keys unused, and the other blocks
    // do not move.
    for (uint32_t &count : firstKeys) {
        const uint32_t records = count;
        count = next;
        next += records;
    }

    DBWriter sequences(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads, par.compressed, Dbtype::Aminoacid);
    sequences.open();
    DBWriter headers(par.db2.headerPath.c_str(), par.db2.headerIndexPath.c_str(), par.threads, par.compressed,
                     Dbtype::Generic);
    headers.open();
    DBWriter results(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads, par.compressed, Dbtype::Alignment);
    results.open();

    SubstitutionMatrix matrix(par.subMat.values.aminoacids().c_str(), 2.0f, -0.2f);
    std::vector<char> tableCells(TABLE_SIZE * TABLE_SIZE);
    std::vector<const char *> table(TABLE_SIZE);
    // Builds a score table addressed by letters rather than residue codes, since the rescoring
    // works on text. Indices reach 122, the ASCII code of 'z'. The table holds pointers into
    // tableCells, which must therefore not be resized; threads only read it.
    for (size_t a = 0; a < TABLE_SIZE; a++) {
        for (size_t b = 0; b < TABLE_SIZE; b++) {
            tableCells[a * TABLE_SIZE + b] =
                static_cast<char>(matrix.scoreMatrix[matrix.letterToCode[a]][matrix.letterToCode[b]] & 0xFF);
        }
        table[a] = tableCells.data() + a * TABLE_SIZE;
    }
    const int gapOpen = par.gapOpen.values.aminoacids();
    const int gapExtend = par.gapExtend.values.aminoacids();
    DBReader<unsigned int> &reader = *input.reader;
    EvalueComputation evaluer(reader.getSize(), &matrix, gapOpen, gapExtend);

    Debug::Progress progress(reader.getSize());
#pragma omp parallel
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        PSSMCalculator calculator(&matrix, width + 1, capacity, par.pseudoCntMode, par.pca, par.pcb);
        MsaFilter filter(static_cast<int>(width + 1), static_cast<int>(capacity), &matrix, gapOpen, gapExtend);
        MsaRows msa(width, capacity, &matrix);
        std::vector<const char *> filterRows(capacity);
        std::vector<uint8_t> removed;
        std::vector<char> line;
        std::string text;
        std::string out;
        std::string queryText;
        std::string memberText;
        std::string residues;
#pragma omp for schedule(dynamic, 1)
        for (size_t id = 0; id < reader.getSize(); id++) {
            progress.updateProgress();
            const unsigned int key = reader.getDbKey(id);
            if (!readMsaEntry(input, msa, id, thread, text, par.skipQuery, false)) {
                continue;
            }
            const uint32_t first = firstKeys[id];
            // Covers every record, so members that the filter drops below still get a sequence and
            // a header. A row made only of gaps becomes an entry with just a line feed.
            for (size_t r = 0; r < msa.count; r++) {
                const MsaRecord &record = msa.records[r];
                residues.clear();
                for (const char c : record.sequence) {
                    if (c != '-') {
                        residues.push_back(c);
                    }
                }
                residues.push_back('\n');
                // The result lines below use the same first + r, which is what ties a line to its
                // member.
                sequences.writeData(residues.c_str(), residues.size(), first + r, thread);
                const std::string header = record.header();
                headers.writeData(header.c_str(), header.size(), first + r, thread);
            }
            const size_t columns = msa.columns;
            size_t kept = columns;
            removed.clear();
            if (par.matchMode == 1) {
                // Unlike in msa2profile the second argument is true: consensusAlignment still
                // reads the removed residues behind the kept ones.
                kept -= msa.removeGappyColumns(par.matchRatio, true, removed);
            }
            // The filter reorders its own copy of the row pointers; the result
            // lines follow the reading order.
            std::copy(msa.rows, msa.rows + msa.count, filterRows.begin());
            size_t rows = msa.count;
            if (par.filterMsa == 1) {
                // With 10 rows of which 6 pass, the consensus comes from 6 rows, but 10 result
                // lines are written.
                rows = filter.filter(static_cast<int>(rows), static_cast<int>(kept), static_cast<int>(par.cov * 100.0),
                                     qid, par.qsc, static_cast<int>(par.maxSeqId * 100.0), par.diff,
                                     par.filterMinEnable, filterRows.data(), true);
            }
            PSSMCalculator::Profile profile =
                calculator.computePSSMFromMSA(rows, kept, filterRows.data(), par.wg, 0.0f);
            out.clear();
            for (size_t r = 0; r < msa.count; r++) {
                // Uses msa.rows, not filterRows, so that index r still matches the record written
                // under first + r.
                Matcher::result_t result = consensusAlignment(msa.rows[r], profile.consensus, removed, columns, kept,
                                                              matrix.codeToLetter, first + r, queryText, memberText);
                Matcher::updateResultByRescoringBacktrace(queryText.c_str(), memberText.c_str(), table.data(), evaluer,
                                                          gapOpen, gapExtend, result);
                // Two bytes per state suffice even if each state were written as a count and a
                // letter, as in 1M1D; the rest is room for the other fields. A backtrace of 300
                // states asks for 1624 bytes. The buffer only grows and is reused across rows.
                const size_t needed = 2 * result.backtrace.size() + 1024;
                if (line.size() < needed) {
                    line.resize(needed);
                }
                out.append(line.data(), Matcher::resultToBuffer(line.data(), result, true, true, false));
            }
            // This entry has the key of the MSA, while the keys inside its lines are member keys.
            results.writeData(out.c_str(), out.size(), key, thread);
        }
    }
    results.close(false, true);
    headers.close(true, true);
    sequences.close(true, true);
    DBReader<unsigned int>::softlinkDb(par.db1.path, par.db2.path, DBFiles::LookupFile | DBFiles::SourceFile);
    return EXIT_SUCCESS;
}
