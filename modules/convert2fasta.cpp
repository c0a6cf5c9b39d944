// convert2fasta: writes a sequence database and its header database back out
// as FASTA, one record per entry of the driving database in key order, each
// sequence on one line. Every write is checked, so a full disk ends the
// command with an error instead of a silently cut file and exit status 0.
#include "Command.h"
#include "DBReader.h"
#include "Debug.h"
#include "FileUtil.h"
#include "FlatOutputFile.h"
#include "ModuleChecks.h"
#include "Parameters.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void writeOrDie(FILE *out, const char *data, size_t length, const std::string &path) {
    if (length > 0 && fwrite(data, 1, length, out) != length) {
        Debug(Debug::ERROR) << "Cannot write to file " << path << ": " << strerror(errno) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

// An entry as createdb stores it ends in a line feed and the NUL; shorter
// entries are written as they are, without reading before their start.
size_t bodyLength(size_t storedLength) {
    return storedLength >= 2 ? storedLength - 2 : 0;
}

} // namespace

int convert2fasta(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    DBReader<unsigned int> sequences(par.db1.path.c_str(), par.db1.indexPath.c_str(), 1,
                                     DBReader<unsigned int>::LoadData);
    sequences.open(DBReader<unsigned int>::OrderNatural);
    DBReader<unsigned int> headers(par.db1.headerPath.c_str(), par.db1.headerIndexPath.c_str(), 1,
                                   DBReader<unsigned int>::LoadData);
    headers.open(DBReader<unsigned int>::OrderNatural);

    const std::string &outPath = par.db2.path;
    FlatOutputFile output(outPath);
    FILE *out = output.open();
    Debug(Debug::INFO) << "Start writing file to " << outPath << "\n";

    DBReader<unsigned int> &driver = par.useHeaderFile ? headers : sequences;
    const char start = '>';
    const char newline = '\n';
    for (size_t id = 0; id < driver.getSize(); id++) {
        const unsigned int key = driver.getDbKey(id);

        const size_t headerId = ModuleChecks::partnerId(headers, key, driver.getDataFileName());
        const size_t headerLength = bodyLength(headers.getEntryLen(headerId));
        const char *header = headers.getData(headerId, 0);
        writeOrDie(out, &start, 1, outPath);
        writeOrDie(out, header, headerLength, outPath);
        writeOrDie(out, &newline, 1, outPath);

        const size_t sequenceId = ModuleChecks::partnerId(sequences, key, driver.getDataFileName());
        const size_t sequenceLength = bodyLength(sequences.getEntryLen(sequenceId));
        const char *sequence = sequences.getData(sequenceId, 0);
        writeOrDie(out, sequence, sequenceLength, outPath);
        writeOrDie(out, &newline, 1, outPath);
    }
    output.close(out);
    headers.close();
    sequences.close();
    return EXIT_SUCCESS;
}
