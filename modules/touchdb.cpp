// touchdb: loads one file of a database into the page cache before a run
// that reads it at random: its precomputed index when there is one, else its
// single data file. Split data files are not loaded.
#include "Command.h"
#include "MemoryMapped.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"
#include "Util.h"

int touchdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    std::string file = PrefilteringIndexReader::searchForIndex(par.db1.path);
    if (file.empty()) {
        file = par.db1.path;
    }
    MemoryMapped map(file, 0, MemoryMapped::HintSequential);
    if (map.isValid()) {
        Util::touchMemory(reinterpret_cast<const char *>(map.getData()), map.mappedSize());
    }
    return EXIT_SUCCESS;
}
