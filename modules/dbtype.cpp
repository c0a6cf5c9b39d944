// dbtype: prints the type name of one database (workflow scripts compare it,
// e.g. against "Nucleotide"). No line feed follows the name.
#include "Command.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"

int dbtype(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, false, 0, 0);
    int type = FileUtil::parseDbType(par.db1.path.c_str());
    Debug(Debug::INFO) << Dbtype::name(Dbtype::base(type));
    EXIT(EXIT_SUCCESS);
}
