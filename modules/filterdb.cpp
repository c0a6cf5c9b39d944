// filterdb: rewrites every entry of a line-based database line by line under
// one rule (see LineFilter); the output has exactly the input's keys, an
// entry whose lines all went staying as an empty entry.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "LineFilter.h"
#include "ModuleChecks.h"
#include "ParallelEntries.h"
#include "Parameters.h"

#include <string>

int filterdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.PARAM_WEIGHTS.category = Parameters::CAT_MISC;
    par.parseParameters(argc, argv, command, true, 0, 0);

    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    const FilterRules rules(par);

    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads, par.compressed, reader.getDbtype());
    writer.open();
    // Each thread's filter owns its output text.
    Debug::Progress progress(reader.getSize());
    ParallelEntries::run(
        par.threads, 0, reader.getSize(), progress, ParallelEntries::Schedule::Dynamic, 10,
        [&](unsigned int) { return LineFilter(rules); },
        [&](LineFilter &filter, size_t i, unsigned int thread) {
            const unsigned int key = reader.getDbKey(i);
            std::string &out = filter.filterEntry(reader.getData(i, thread), key, thread);
            writer.writeData(out.c_str(), out.size(), key, thread);
        });
    writer.close(false, true);
    reader.close();
    return EXIT_SUCCESS;
}
