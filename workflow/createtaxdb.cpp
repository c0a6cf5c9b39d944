// createtaxdb: gives a sequence database its taxonomy companions by writing
// the embedded script into the temporary directory and running it.
#include <sys/stat.h>

#include <algorithm>

#include "Command.h"
#include "CommandCaller.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "WorkflowRun.h"

int createtaxdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    CommandCaller::refuseThreadBinding();
    par.parseParameters(argc, argv, command, true, 0, 0);

    CommandCaller caller;
    // Before anything is made: a second run on the same database, or a
    // module writing one of its taxonomy files, stops here.
    WorkflowRun::lockFlatOutputs(caller, Parameters::taxDbFiles(par.positionalArgs.front()));
    const std::string tmpDir = par.positionalArgs.back();
    if (!FileUtil::directoryExists(tmpDir.c_str())) {
        Debug(Debug::INFO) << "Tmp " << tmpDir << " folder does not exist or is not a directory.\n";
        // Private: downloads and the script live here.
        if (!FileUtil::makeDir(tmpDir.c_str(), 0700)) {
            Debug(Debug::ERROR) << "Can not create tmp folder " << tmpDir << ".\n";
            EXIT(EXIT_FAILURE);
        }
        Debug(Debug::INFO) << "Created dir " << tmpDir << "\n";
    }

    caller.addVariable("TMP_PATH", tmpDir);
    caller.addVariable("DOWNLOAD_MAPPING", par.taxMappingFile.empty() ? "1" : "0");
    caller.addVariable("MAPPINGFILE", par.taxMappingFile.empty() ? nullptr : par.taxMappingFile.c_str());
    caller.addVariable("MAPPINGMODE", SSTR(par.taxMappingMode));
    caller.addVariable("DBMODE", SSTR(par.taxDbMode));
    caller.addVariable("DOWNLOAD_NCBITAXDUMP", par.ncbiTaxDump.empty() ? "1" : "0");
    caller.addVariable("NCBITAXINFO", par.ncbiTaxDump.empty() ? nullptr : par.ncbiTaxDump.c_str());
    caller.addVariable("ARIA_NUM_CONN", SSTR(std::min(par.threads, 16)));
    caller.addVariable("VERBOSITY_PAR", par.createParameterString(par.onlyVerbosity));
    WorkflowRun::runScript(caller, tmpDir, "createtaxdb.sh", par.positionalArgs);
}
