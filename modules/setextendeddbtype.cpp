// setextendeddbtype: adds extended type flags (need-source, context
// pseudo-counts, padded) to a database's type word; flags are only added,
// and the compression bit stays as it was.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "FileUtil.h"
#include "Parameters.h"

int setextendeddbtype(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    // The shared pattern of this option admits one leading digit 0-4, which
    // would refuse the padded flag 8 and combinations such as 6.
    par.overrideParameterDescription(par.PARAM_EXTENDED_DBTYPE,
                                     "Set extended dbtype 1: compressed, 2: need src, 4: context pseudoe cnts",
                                     "^[0-9]{1,5}$");
    par.parseParameters(argc, argv, command, true, 0, 0);

    const int oldType = FileUtil::parseDbType(par.db1.path.c_str());
    const int newType =
        DBReader<unsigned int>::setExtendedDbtype(oldType, static_cast<unsigned short>(par.extendedDbtype));
    DBWriter::writeDbtypeFile(par.db1.path.c_str(), newType, DBReader<unsigned int>::isCompressed(oldType));
    return EXIT_SUCCESS;
}
