// mergedbs: for every key of a first database one entry that joins that
// key's entries of DB1 ... DBn in argument order, each after its own prefix.
// The workflows add the results of a later search step to earlier ones so.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "IndexReader.h"
#include "ModuleChecks.h"
#include "Parameters.h"
#include "Util.h"

#include <memory>
#include <string>
#include <vector>

int mergedbs(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);
    const std::vector<std::string> &paths = par.positionalArgs;
    if (paths.size() < 3) {
        Debug(Debug::ERROR) << "Need at least two databases for merging\n";
        EXIT(EXIT_FAILURE);
    }
    const std::vector<std::string> prefixes = Util::split(par.prefixes, ",");
    // One prefix per input: with fewer, the later inputs would lose theirs
    // unnoticed, and a prefix beyond the inputs names no database.
    const size_t inputs = paths.size() - 2;
    if (!prefixes.empty() && prefixes.size() != inputs) {
        Debug(Debug::ERROR) << "--prefixes " << par.prefixes << " gives " << prefixes.size()
                            << (prefixes.size() == 1 ? " prefix" : " prefixes") << " for " << inputs
                            << " input databases: give one per input\n";
        EXIT(EXIT_FAILURE);
    }

    IndexReader keys(paths[0], 1, IndexReader::SEQUENCE_DATA, par.dbLoadMode == 2 ? 0 : IndexReader::PRELOAD_INDEX,
                     DBReader<unsigned int>::LoadIndexOnly);
    std::vector<std::unique_ptr<DBReader<unsigned int>>> parts;
    for (size_t i = 2; i < paths.size(); ++i) {
        parts.emplace_back(new DBReader<unsigned int>(paths[i].c_str(), (paths[i] + ".index").c_str(), 1,
                                                      DBReader<unsigned int>::LoadData));
        parts.back()->open(DBReader<unsigned int>::OrderNatural);
    }

    const std::string &output = paths[1];
    DBWriter writer(output.c_str(), (output + ".index").c_str(), 1, par.compressed, parts[0]->getDbtype());
    writer.open();
    Debug(Debug::INFO) << "Merging the results to " << output << "\n";
    DBReader<unsigned int> &keyReader = *keys.sequenceReader;
    Debug::Progress progress(keyReader.getSize());
    for (size_t i = 0; i < keyReader.getSize(); ++i) {
        progress.updateProgress();
        const unsigned int key = keyReader.getDbKey(i);
        writer.writeStart(0);
        for (size_t j = 0; j < parts.size(); ++j) {
            DBReader<unsigned int> &part = *parts[j];
            const size_t id = part.getId(key);
            if (id == UINT_MAX) {
                continue;
            }
            const char *data = part.getData(id, 0);
            if (data == nullptr) {
                if (par.mergeStopEmpty) {
                    break;
                }
                continue;
            }
            if (j < prefixes.size()) {
                writer.writeAdd(prefixes[j].c_str(), prefixes[j].size(), 0);
            }
            const size_t length = part.getEntryLen(id);
            writer.writeAdd(data, ModuleChecks::withoutNul(length), 0);
        }
        writer.writeEnd(key, 0);
    }
    writer.close(false, true);
    for (std::unique_ptr<DBReader<unsigned int>> &part : parts) {
        part->close();
    }
    return EXIT_SUCCESS;
}
