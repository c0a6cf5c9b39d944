// splitdb: cuts a database into N parts of contiguous key ranges (equal entry
// counts, or about equal data with --split-aa), each a full copy of its
// entries with the input's companions linked.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "ModuleChecks.h"
#include "Parameters.h"
#include "Util.h"

#include <string>

// Opens the input once and writes the parts one after another on a single thread. For part j, a
// decompose call turns the part number into a start position and a count, and the entries from
// start up to start + count are copied with their keys unchanged. The checks on the number of
// parts come before the loop, so a refused call creates no output.
int splitdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.overrideParameterDescription(par.PARAM_SPLIT, "Split input into N equally distributed chunks", nullptr,
                                     Parameters::CAT_COMMON);
    par.PARAM_SPLIT_AA.category = Parameters::CAT_COMMON;
    par.parseParameters(argc, argv, command, true, 0, 0);
    if (par.split < 1) {
        Debug(Debug::ERROR) << "Cannot split databases into 0 or negative chunks.\n";
        EXIT(EXIT_FAILURE);
    }
    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), 1, DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    const size_t parts = static_cast<size_t>(par.split);
    // As parts is at least 1 here, an empty database is refused too.
    if (parts > reader.getSize()) {
        Debug(Debug::ERROR) << "Cannot split databases into more chunks than database contains.\n";
        EXIT(EXIT_FAILURE);
    }
    for (size_t j = 0; j < parts; ++j) {
        // The suffix is the part number, counted from 0, and the total: out cut in three gives
        // out_0_3, out_1_3 and out_2_3.
        const std::string name = par.db2.path + "_" + std::to_string(j) + "_" + std::to_string(parts);
        DBWriter writer(name.c_str(), (name + ".index").c_str(), 1, par.compressed, reader.getDbtype());
        writer.open();
        size_t start = 0;
        size_t count = 0;
        if (par.splitAa) {
            reader.decomposeDomainByAminoAcid(j, parts, &start, &count);
        } else {
            Util::decomposeDomain(reader.getSize(), j, parts, &start, &count);
        }
        for (size_t k = start; k < start + count; ++k) {
            // The stored length includes the closing NUL, which is taken off before the entry is
            // written.
            const size_t length = reader.getEntryLen(k);
            writer.writeData(reader.getData(k, 0), ModuleChecks::withoutNul(length), reader.getDbKey(k), 0);
        }
        writer.linkCompanions(par.db1.path, DBFiles::Companions);
        writer.close(false, true);
    }
    reader.close();
    return EXIT_SUCCESS;
}
