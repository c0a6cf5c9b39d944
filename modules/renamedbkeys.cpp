// renamedbkeys: a copy of a database in which the entries a key map lists
// carry new keys; unlisted entries are left out. The companions that hold
// keys (header database, .lookup, _mapping) are rewritten under the new keys,
// the others copied or linked. The clustering update gives new sequences
// their old keys with it.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "ReplaceMarker.h"
#include "StagedSet.h"
#include "SubsetEntries.h"
#include "Util.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
typedef std::pair<unsigned int, unsigned int> KeyPair;

bool fieldEnd(char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The key at p, a decimal number within 32 bits that ends the field. A key
// read from its leading digits only would rename the wrong entry or give a
// wrong key: false then, with the field's text in `field`.
bool parseKey(const char *p, unsigned int &key, std::string &field) {
    const char *start = p;
    unsigned long long value = 0;
    bool fits = true;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (fits) {
            value = value * 10 + static_cast<unsigned int>(*p - '0');
            fits = value <= UINT32_MAX;
        }
    }
    if (p == start || !fieldEnd(*p) || !fits) {
        const char *end = start;
        while (!fieldEnd(*end)) {
            end++;
        }
        field.assign(start, end);
        return false;
    }
    key = static_cast<unsigned int>(value);
    return true;
}

// The keys of a map line, old first; a line with a bad key is refused by its
// place in the map, naming every bad key of it.
KeyPair parseKeys(const char *oldField, const char *newField, const std::string &path, size_t lineNumber) {
    KeyPair pair;
    std::string oldText;
    std::string newText;
    const bool oldGood = parseKey(oldField, pair.first, oldText);
    const bool newGood = parseKey(newField, pair.second, newText);
    if (!oldGood || !newGood) {
        const std::string range = " from 0 to " + SSTR(UINT32_MAX) + "\n";
        std::string reason;
        if (!oldGood && !newGood) {
            reason = "the old key \"" + oldText + "\" and the new key \"" + newText + "\" are not decimal numbers";
        } else {
            reason = std::string("the ") + (oldGood ? "new" : "old") + " key \"" + (oldGood ? newText : oldText) +
                     "\" is not a decimal number";
        }
        Debug(Debug::ERROR) << "Line " << lineNumber << " of " << path << ": " << reason << range;
        EXIT(EXIT_FAILURE);
    }
    return pair;
}

// (old key, new key) per map line; a line without a second field is skipped
// with a warning. New keys must be unique: two entries under one key would
// make the output's entries and companions ambiguous.
// The word stdin names standard input, as the usage says.
std::vector<KeyPair> readKeyMap(const std::string &path) {
    const bool fromStdin = path == "stdin";
    if (!fromStdin && !FileUtil::fileExists(path.c_str())) {
        Debug(Debug::ERROR) << "File " << path << " does not exist.\n";
        EXIT(EXIT_FAILURE);
    }
    FILE *file = fromStdin ? stdin : FileUtil::openFileOrDie(path.c_str(), "r", true);
    std::vector<KeyPair> pairs;
    std::unordered_set<unsigned int> seen;
    char *line = nullptr;
    size_t capacity = 0;
    size_t lineNumber = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, file)) != -1) {
        lineNumber++;
        // A NUL would end the line early for the parsing below.
        if (memchr(line, '\0', static_cast<size_t>(length)) != nullptr) {
            Debug(Debug::ERROR) << "Line " << lineNumber << " of " << path << " holds a NUL byte\n";
            EXIT(EXIT_FAILURE);
        }
        const char *p = line;
        while (*p == ' ' || *p == '\t') {
            p++;
        }
        const char *first = p;
        while (!fieldEnd(*p)) {
            p++;
        }
        while (*p == ' ' || *p == '\t' || *p == '\r') {
            p++;
        }
        if (p == first || *p == '\0' || *p == '\n') {
            Debug(Debug::WARNING) << "Not enough columns in mapping file\n";
            continue;
        }
        const KeyPair pair = parseKeys(first, p, path, lineNumber);
        if (!seen.insert(pair.second).second) {
            Debug(Debug::ERROR) << "New key " << pair.second << " is given twice in " << path << "\n";
            EXIT(EXIT_FAILURE);
        }
        pairs.push_back(pair);
    }
    if (ferror(file)) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not read " << path << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
    free(line);
    if (!fromStdin) {
        fclose(file);
    }
    return pairs;
}

void copyEntry(unsigned int oldKey, unsigned int newKey, DBReader<unsigned int> &reader, DBWriter &writer, int mode) {
    const size_t id = reader.getId(oldKey);
    if (id == UINT_MAX) {
        Debug(Debug::ERROR) << "Key " << oldKey << " not found in database\n";
        EXIT(EXIT_FAILURE);
    }
    SubsetEntries::write(reader, id, writer, newKey, mode);
}

const DBFiles::Files withoutKeys =
    DBFiles::SourceFile | DBFiles::TaxonomyNames | DBFiles::TaxonomyNodes | DBFiles::TaxonomyMerged;

FILE *openOutput(const std::string &path) {
    return FileUtil::openAndDelete(path.c_str(), "w");
}

// name: the output file the messages give (it is written under its staging name).
void writeOrDie(FILE *file, const std::string &text, const std::string &name) {
    if (fwrite(text.data(), 1, text.size(), file) != text.size()) {
        const int err = errno;
        Debug(Debug::ERROR) << "Cannot write to file " << name << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

void closeOrDie(FILE *file, const std::string &name) {
    if (fclose(file) != 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Cannot close file " << name << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
}
} // namespace

int renamedbkeys(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    // A key map of a set that is only partly in place (diffseqdbs killed
    // while placing its lists) would give keys of two versions.
    if (par.db1.path != "stdin") {
        ReplaceMarker::refuseMarked(par.db1.path);
    }
    const std::vector<KeyPair> keyMap = readKeyMap(par.db1.path);
    const std::string &in = par.db2.path;
    const std::string &out = par.db3.path;
    const int mode = par.subdbMode;

    const bool hasLookup = FileUtil::fileExists((in + ".lookup").c_str());
    DBReader<unsigned int> reader(in.c_str(), par.db2.indexPath.c_str(), 1,
                                  DBReader<unsigned int>::LoadData |
                                      (hasLookup ? DBReader<unsigned int>::LoadLookupByKey : 0));
    reader.open(DBReader<unsigned int>::OrderNatural);

    const bool hasMapping = FileUtil::fileExists((in + "_mapping").c_str());
    std::vector<KeyPair> mapping;
    if (hasMapping && !Util::readMapping(in + "_mapping", mapping)) {
        std::stable_sort(mapping.begin(), mapping.end(),
                         [](const KeyPair &a, const KeyPair &b) { return a.first < b.first; });
    }

    // The database, its header database and every companion are one output:
    // built under the staging name, they replace the older ones together.
    StagedSet output(out, {"", "_h"}, StagedSet::databaseFiles());
    const std::string staged = output.staged();
    const bool hasHeaders = FileUtil::fileExists(par.db2.headerDbtypePath.c_str());
    std::unique_ptr<DBReader<unsigned int>> headers;
    std::unique_ptr<DBWriter> headerWriter;
    if (hasHeaders) {
        headers.reset(new DBReader<unsigned int>(par.db2.headerPath.c_str(), par.db2.headerIndexPath.c_str(), 1,
                                                 DBReader<unsigned int>::LoadData));
        headers->open(DBReader<unsigned int>::OrderNatural);
        headerWriter.reset(new DBWriter(output.staged("_h").c_str(), output.staged("_h.index").c_str(), 1,
                                        DBWriter::ModePlain, Dbtype::Omit));
        headerWriter->setOutputName(out + "_h");
        headerWriter->open();
    }
    DBWriter writer(staged.c_str(), output.staged(".index").c_str(), 1, DBWriter::ModePlain, Dbtype::Omit);
    writer.setOutputName(out);
    writer.open();

    std::vector<DBReader<unsigned int>::LookupEntry> lookup;
    std::vector<KeyPair> newMapping;
    for (const KeyPair &pair : keyMap) {
        copyEntry(pair.first, pair.second, reader, writer, mode);
        if (hasLookup) {
            const size_t lookupId = reader.getLookupIdByKey(pair.first);
            if (lookupId != SIZE_MAX) {
                lookup.emplace_back(pair.second, reader.getLookupEntryName(lookupId),
                                    reader.getLookupFileNumber(lookupId));
            } else {
                Debug(Debug::WARNING) << "Key " << pair.first << " has no line in " << in << ".lookup\n";
            }
        }
        if (hasMapping) {
            std::vector<KeyPair>::const_iterator it =
                std::lower_bound(mapping.begin(), mapping.end(), pair.first,
                                 [](const KeyPair &entry, unsigned int key) { return entry.first < key; });
            if (it != mapping.end() && it->first == pair.first) {
                newMapping.emplace_back(pair.second, it->second);
            }
        }
        if (hasHeaders) {
            copyEntry(pair.first, pair.second, *headers, *headerWriter, mode);
        }
    }
    writer.close(false, true);
    SubsetEntries::finish(reader, in, staged, mode);

    if (hasMapping) {
        std::stable_sort(newMapping.begin(), newMapping.end(),
                         [](const KeyPair &a, const KeyPair &b) { return a.first < b.first; });
        const std::string path = out + "_mapping";
        FILE *file = openOutput(output.staged("_mapping"));
        for (const KeyPair &pair : newMapping) {
            writeOrDie(file, std::to_string(pair.first) + "\t" + std::to_string(pair.second) + "\n", path);
        }
        closeOrDie(file, path);
    }
    if (hasLookup) {
        std::sort(lookup.begin(), lookup.end(), DBReader<unsigned int>::LookupEntry::compareById);
        const std::string path = out + ".lookup";
        FILE *file = openOutput(output.staged(".lookup"));
        std::string text;
        for (const DBReader<unsigned int>::LookupEntry &entry : lookup) {
            text.clear();
            DBReader<unsigned int>::lookupEntryToBuffer(text, entry);
            writeOrDie(file, text, path);
        }
        closeOrDie(file, path);
    }
    if (hasHeaders) {
        headerWriter->close(false, true);
        SubsetEntries::finish(*headers, par.db2.headerPath, output.staged("_h"), mode);
        headers->close();
    }
    if (mode == SubsetEntries::IndexOnly) {
        DBReader<unsigned int>::softlinkDb(in, staged, withoutKeys);
    } else {
        DBReader<unsigned int>::copyDb(in, staged, withoutKeys);
    }
    output.place();
    reader.close();
    return EXIT_SUCCESS;
}
