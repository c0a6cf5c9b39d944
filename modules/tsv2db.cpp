// tsv2db: turns a tab-separated table into a database of any type.
// Neighbouring lines with the same first column form one entry, keyed by that
// column read as a number, holding the rest of each line. Workflow scripts
// build result databases from awk/sort tables with it. A key whose lines are
// not neighbours would get two entries, which readers refuse, so the table
// is refused; a key-only line of a result table adds no (blank) line.
#include "Command.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "ModuleChecks.h"
#include "Parameters.h"
#include "ResultEntry.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

bool isKeyEnd(char c) {
    return c == '\t' || c == '\n' || c == ' ' || c == '\0';
}

// Keys are 32-bit numbers; text, a sign or a wider number would be stored
// under some other key (0, or a wrapped one), so the table is refused.
unsigned int keyOf(const std::string &keyText, const std::string &path) {
    unsigned int key = 0;
    if (!ModuleChecks::wholeKey(keyText, key)) {
        Debug(Debug::ERROR) << "Key '" << keyText << "' in " << path
                            << " is not a database key (a whole number from 0 to 4294967295)\n";
        EXIT(EXIT_FAILURE);
    }
    return key;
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

    const bool resultLines = ResultEntry::holdsResultLines(par.outputDbtype);
    std::unordered_set<unsigned int> written;
    size_t lineNumber = 0;
    size_t groupStart = 1;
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
        const unsigned int key = keyOf(previousKey, inPath);
        if (!written.insert(key).second) {
            Debug(Debug::ERROR) << "Key " << key << " in " << inPath << " comes back in line " << groupStart
                                << " after other lines: the lines of one key must be neighbours and spell it alike (sort the "
                                   "table by its first column)\n";
            EXIT(EXIT_FAILURE);
        }
        writer.writeData(entry.c_str(), entry.size(), key, 0);
        entry.clear();
    };
    while ((length = getline(&line, &capacity, in)) > 0) {
        lineNumber++;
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
            groupStart = lineNumber;
        }
        size_t rest = keyEnd;
        while (rest < end && (line[rest] == ' ' || line[rest] == '\t')) {
            rest++;
        }
        // A result entry holds no blank line: a key-only line names its
        // key and no result (alone, it makes an empty entry).
        if (!resultLines || rest < end) {
            entry.append(line + rest, end - rest);
            entry.push_back('\n');
        }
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
