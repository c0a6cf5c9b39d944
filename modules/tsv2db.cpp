// tsv2db: turns a tab-separated table into a database of any type.
// Neighbouring lines with the same first column form one entry, keyed by that
// column read as a number, holding the rest of each line. Workflow scripts
// build result databases from awk/sort tables with it.
#include "Command.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "Parameters.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isKeyEnd(char c) {
    return c == '\t' || c == '\n' || c == ' ' || c == '\0';
}

// Leading decimal digits as strtoull reads them (no digits: 0). Keys are
// 32-bit; a key text past that range would wrap onto another key, so it is
// refused rather than stored under the wrong key.
unsigned int keyOf(const std::string &keyText, const std::string &path) {
    errno = 0;
    unsigned long long value = strtoull(keyText.c_str(), NULL, 10);
    if (errno == ERANGE || value > UINT_MAX) {
        Debug(Debug::ERROR) << "Key " << keyText << " in " << path << " does not fit into 32 bits\n";
        EXIT(EXIT_FAILURE);
    }
    return static_cast<unsigned int>(value);
}

} // namespace

int tsv2db(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    Debug(Debug::INFO) << "Output database type: " << Dbtype::name(Dbtype::base(par.outputDbtype)) << "\n";
    if (!par.PARAM_OUTPUT_DBTYPE.wasSet) {
        Debug(Debug::INFO) << "Consider setting --output-dbtype.\n";
    }

    // The input is opened before the writer so a missing table leaves no
    // output files behind.
    const std::string &inPath = par.db1.path;
    FILE *in = fopen(inPath.c_str(), "r");
    if (in == NULL) {
        Debug(Debug::ERROR) << "File " << inPath << " not found!\n";
        EXIT(EXIT_FAILURE);
    }

    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), 1,
                    par.compressed ? DBWriter::ModeCompressed : DBWriter::ModePlain, par.outputDbtype);
    writer.open();

    std::string previousKey;
    std::string entry;
    bool first = true;
    char *line = NULL;
    size_t capacity = 0;
    ssize_t length;
    auto finishEntry = [&]() {
        if (par.addSelfMatches) {
            entry.insert(0, previousKey + "\n");
        }
        writer.writeData(entry.c_str(), entry.size(), keyOf(previousKey, inPath), 0);
        entry.clear();
    };
    while ((length = getline(&line, &capacity, in)) > 0) {
        size_t end = static_cast<size_t>(length);
        if (line[end - 1] == '\n') {
            end--;
        }
        size_t keyEnd = 0;
        while (keyEnd < end && !isKeyEnd(line[keyEnd])) {
            keyEnd++;
        }
        std::string key(line, keyEnd);
        if (!first && key != previousKey) {
            finishEntry();
        }
        size_t rest = keyEnd;
        while (rest < end && (line[rest] == ' ' || line[rest] == '\t')) {
            rest++;
        }
        entry.append(line + rest, end - rest);
        entry.push_back('\n');
        previousKey.swap(key);
        first = false;
    }
    // An empty table is an empty database, not one entry without a key.
    if (!first) {
        finishEntry();
    }
    free(line);
    writer.close(false, true);
    fclose(in);
    return EXIT_SUCCESS;
}
