// filtera3m: filters the rows of one MSA file (FASTA or A3M, plain, gzip or
// bzip2) with the MSA filter and writes the kept records unchanged to a new
// file. The input is read once and kept in memory, so standard input works too.
#include "Command.h"
#include "Debug.h"
#include "FileUtil.h"
#include "FlatOutputFile.h"
#include "KSeqWrapper.h"
#include "MsaFilter.h"
#include "MultipleAlignment.h"
#include "Parameters.h"
#include "ResultMsa.h"
#include "SubstitutionMatrix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct Record {
    std::string name;
    std::string comment;
    std::string sequence;
};

std::vector<Record> readRecords(const std::string &path) {
    std::vector<Record> records;
    Debug::Progress progress;
    KSeqWrapper *reader = KSeqFactory(path.c_str());
    while (reader->ReadEntry()) {
        progress.updateProgress();
        const KSeqWrapper::KSeqEntry &e = reader->entry;
        records.push_back(Record{std::string(e.name.s, e.name.l), std::string(e.comment.s, e.comment.l),
                                 std::string(e.sequence.s, e.sequence.l)});
    }
    delete reader;
    return records;
}

// Column characters of a record: everything but lower-case insertions.
std::string columnText(const std::string &sequence) {
    std::string out;
    out.reserve(sequence.size());
    for (const char c : sequence) {
        if (!(c >= 'a' && c <= 'z')) {
            out.push_back(c);
        }
    }
    return out;
}
} // namespace

int filtera3m(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    const std::vector<int> qid = ResultMsa::parseQidList(par.qid);
    SubstitutionMatrix matrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f);

    const std::vector<Record> records = readRecords(par.db1.path);
    const size_t rowCount = records.size();
    // The query's column count; with its insertions left out, so that a
    // query with lower-case letters still spans every row's columns.
    const size_t columns = rowCount > 0 ? columnText(records[0].sequence).size() : 0;
    char **rows = MultipleAlignment::initX(columns + 1, rowCount);
    for (size_t r = 0; r < rowCount; r++) {
        const std::string text = columnText(records[r].sequence);
        // Rows with fewer columns keep gaps at their end.
        for (size_t c = 0; c < columns && c < text.size(); c++) {
            rows[r][c] = text[c] == '-' ? static_cast<char>(MultipleAlignment::GAP)
                                        : static_cast<char>(matrix.letterToCode[static_cast<unsigned char>(text[c])]);
        }
    }

    // The output is a new file: an existing one is refused.
    if (FileUtil::fileExists(par.db2.path.c_str())) {
        errno = EEXIST;
        perror(par.db2.path.c_str());
        EXIT(EXIT_FAILURE);
    }
    FlatOutputFile output(par.db2.path);
    FILE *out = output.open();
    std::vector<bool> keep(rowCount, true);
    if (rowCount > 0) {
        MsaFilter filter(static_cast<int>(columns + 1), static_cast<int>(rowCount), &matrix,
                         par.gapOpen.values.aminoacids(), par.gapExtend.values.aminoacids());
        filter.filter(static_cast<int>(rowCount), static_cast<int>(columns), static_cast<int>(par.cov * 100.0), qid,
                      par.qsc, static_cast<int>(par.maxSeqId * 100.0), par.diff, par.filterMinEnable,
                      const_cast<const char **>(rows), false);
        bool *flags = new bool[rowCount];
        filter.getKept(flags, rowCount);
        for (size_t r = 0; r < rowCount; r++) {
            keep[r] = flags[r];
        }
        delete[] flags;
    }
    MultipleAlignment::deleteRows(rows);

    std::string text;
    for (size_t r = 0; r < rowCount; r++) {
        if (!keep[r]) {
            continue;
        }
        const Record &record = records[r];
        text.assign(">").append(record.name);
        if (!record.comment.empty()) {
            text.append(" ").append(record.comment);
        }
        text.append("\n").append(record.sequence).append("\n");
        if (fwrite(text.data(), 1, text.size(), out) != text.size()) {
            Debug(Debug::ERROR) << "Cannot write to file " << par.db2.path << ": " << strerror(errno) << "\n";
            fclose(out);
            return EXIT_FAILURE;
        }
    }
    output.close(out);
    return EXIT_SUCCESS;
}
