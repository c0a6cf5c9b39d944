// prefixid, suffixid: an identifier column before or after every line of
// every entry: the entry's key, a fixed text, or the key's name in a lookup.
// With --tsv the rows form one flat table (the download workflow's key and
// header table).
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "EntryLines.h"
#include "FileUtil.h"
#include "ModuleChecks.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "Util.h"

#include <map>
#include <string>

namespace {
// The lookup names of --mapping-file: the .lookup of the database of that
// name when there is one, else the file itself read as lookup lines.
std::map<unsigned int, std::string> readNames(const std::string &path) {
    const std::string lookup = path + ".lookup";
    return Util::readLookup(FileUtil::fileExists(lookup.c_str()) ? lookup : path, false);
}
std::string identifier(unsigned int key, const std::string &userPrefix, bool byName,
                       const std::map<unsigned int, std::string> &names) {
    if (!userPrefix.empty()) {
        return userPrefix;
    }
    if (!byName) {
        return std::to_string(key);
    }
    const std::map<unsigned int, std::string>::const_iterator it = names.find(key);
    if (it == names.end()) {
        Debug(Debug::ERROR) << "Could not find key " << key << " in lookup\n";
        EXIT(EXIT_FAILURE);
    }
    return it->second;
}

void appendWithId(const char *entry, const std::string &id, bool isPrefix, std::string &text) {
    for (const char *line = entry; line != nullptr && *line != '\0'; line = EntryLines::nextLine(line)) {
        const char *end = EntryLines::lineEnd(line);
        if (isPrefix) {
            text.append(id).append(1, '\t').append(line, end - line).append(1, '\n');
        } else {
            text.append(line, end - line).append(1, '\t').append(id).append(1, '\n');
        }
    }
}
} // namespace

int addid(const std::string &inData, const std::string &inIndex, const std::string &outData,
          const std::string &outIndex, bool tsv, const std::string &mappingFile, const std::string &userPrefix,
          bool isPrefix, int threads, int compressed) {
    DBReader<unsigned int> reader(inData.c_str(), inIndex.c_str(), threads, DBReader<unsigned int>::LoadData);
    // A flat table lists the entries in key order, one contiguous block per
    // thread joined in thread order, the same for every thread count.
    reader.open(tsv ? DBReader<unsigned int>::OrderNatural : DBReader<unsigned int>::OrderByOffset);
    const unsigned int slots =
        tsv ? ParallelEntries::orderedSlots(threads, reader.getSize()) : static_cast<unsigned int>(threads);
    const bool byName = userPrefix.empty() && !mappingFile.empty();
    std::map<unsigned int, std::string> names;
    if (byName) {
        names = readNames(mappingFile);
    }
    DBWriter writer(outData.c_str(), outIndex.c_str(), slots, tsv ? DBWriter::ModeFlat : compressed,
                    tsv ? Dbtype::Omit : reader.getDbtype());
    writer.open();
    Debug::Progress progress(reader.getSize());
    ParallelEntries::run(static_cast<int>(slots), 0, reader.getSize(), progress,
                         tsv ? ParallelEntries::Schedule::Static : ParallelEntries::Schedule::Dynamic, 100,
                         ModuleChecks::TextBuffer{0}, [&](std::string &text, size_t i, unsigned int thread) {
                             const unsigned int key = reader.getDbKey(i);
                             const std::string id = identifier(key, userPrefix, byName, names);
                             appendWithId(reader.getData(i, thread), id, isPrefix, text);
                             writer.writeData(text.c_str(), text.size(), key, thread, !tsv);
                             text.clear();
                         });
    writer.close(tsv, true);
    reader.close();
    return EXIT_SUCCESS;
}

namespace {
int runAddid(int argc, const char **argv, const Command &command, bool isPrefix) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    return addid(par.db1.path, par.db1.indexPath, par.db2.path, par.db2.indexPath, par.tsv, par.mappingFile, par.prefix,
                 isPrefix, par.threads, par.compressed);
}
} // namespace

int prefixid(int argc, const char **argv, const Command &command) {
    return runAddid(argc, argv, command, true);
}

int suffixid(int argc, const char **argv, const Command &command) {
    return runAddid(argc, argv, command, false);
}
