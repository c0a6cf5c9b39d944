// createsubdb: the entries of a database whose keys (or, through .lookup,
// accessions) a subset file lists, in the order of that file. The subset file
// may be a database, whose index then supplies the keys; the clustering
// workflows pick representative sequences this way.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "ModuleChecks.h"
#include "Parameters.h"
#include "StagedSet.h"
#include "SubsetEntries.h"

#include <cstdio>
#include <cstring>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

int createsubdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    std::string subsetFile = par.db1.path + ".index";
    if (!FileUtil::fileExists(subsetFile.c_str())) {
        subsetFile = par.db1.path;
        if (!FileUtil::fileExists(subsetFile.c_str())) {
            Debug(Debug::ERROR) << "File " << par.db1.path << " does not exist.\n";
            EXIT(EXIT_FAILURE);
        }
    }
    FILE *subset = FileUtil::openFileOrDie(subsetFile.c_str(), "r", true);

    const bool byAccession = par.idMode == 1;
    int mode = DBReader<unsigned int>::LoadData;
    if (byAccession) {
        mode |= DBReader<unsigned int>::LoadLookupByName;
    }
    DBReader<unsigned int> reader(par.db2.path.c_str(), par.db2.indexPath.c_str(), 1, mode);
    reader.open(DBReader<unsigned int>::OrderNatural);

    // The whole list is read before the output is opened: a line that does
    // not begin with a key (text, a sign, a number wider than a key) means a
    // wrong file, and is refused instead of selecting key 0 or another key.
    std::vector<std::pair<std::string, unsigned int>> listed;
    char *line = nullptr;
    size_t capacity = 0;
    size_t lineNumber = 0;
    while (getline(&line, &capacity, subset) != -1) {
        lineNumber++;
        std::string field = ModuleChecks::firstField(line);
        if (!field.empty() && field.back() == '\r') {
            field.pop_back();
        }
        if (field.empty() && (line[0] == '\n' || line[0] == '\r' || line[0] == '\0')) {
            continue; // a blank line
        }
        unsigned int key = 0;
        if (byAccession) {
            const size_t lookupId = reader.getLookupIdByAccession(field);
            if (lookupId == SIZE_MAX) {
                Debug(Debug::WARNING) << "Could not find name " << field << " in lookup\n";
                continue;
            }
            key = reader.getLookupKey(lookupId);
        } else if (!ModuleChecks::wholeKey(field, key)) {
            Debug(Debug::ERROR) << "Line " << lineNumber << " of " << subsetFile << " does not begin with a key: '"
                                << field << "' (keys are whole numbers from 0 to 4294967295)\n";
            EXIT(EXIT_FAILURE);
        }
        listed.emplace_back(field, key);
    }
    free(line);
    if (fclose(subset) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << par.db1.path << ": " << strerror(error) << "\n";
        return EXIT_FAILURE;
    }

    // The data, index and type file with the links to the input's headers
    // and companions are one output: built under the staging name, they
    // replace the older ones together, so that no kill leaves the new entries
    // under the older headers unmarked.
    const std::string &out = par.db3.path;
    StagedSet output(out, {"", "_h"}, StagedSet::databaseFiles());
    const std::string staged = output.staged();
    DBWriter writer(staged.c_str(), output.staged(".index").c_str(), 1, DBWriter::ModePlain, Dbtype::Omit);
    writer.setOutputName(out);
    writer.open();

    bool ascending = true;
    unsigned int previous = 0;
    for (const std::pair<std::string, unsigned int> &item : listed) {
        const unsigned int key = item.second;
        ascending = ascending && previous <= key;
        previous = key;
        const size_t id = reader.getId(key);
        if (id == UINT_MAX) {
            Debug(Debug::WARNING) << "Key " << item.first << " not found in database\n";
            continue;
        }
        SubsetEntries::write(reader, id, writer, key, par.subdbMode);
    }
    writer.close(false, !ascending);
    SubsetEntries::finish(reader, par.db2.path, staged, par.subdbMode);
    DBReader<unsigned int>::softlinkDb(par.db2.path, staged, DBFiles::Companions);
    output.place();
    reader.close();
    return EXIT_SUCCESS;
}
