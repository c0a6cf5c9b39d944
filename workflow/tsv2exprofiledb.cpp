// tsv2exprofiledb: builds an expandable profile database (profiles, member
// sequences with headers, member alignments) from four TSV tables by running
// the embedded script written next to the output; finished steps are skipped.
#include "Command.h"
#include "CommandCaller.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "WorkflowRun.h"

int tsv2exprofiledb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    // Compressed unless the command line says otherwise.
    par.compressed = 1;
    par.parseParameters(argc, argv, command, true, 0, 0);

    const std::string scriptPath = par.db2.path + ".sh";
    const std::string scriptText = WorkflowRun::scriptText("tsv2exprofiledb.sh");
    FileUtil::writeNewFile(scriptPath, scriptText.data(), scriptText.size());

    if (par.gpu == 1) {
        Debug(Debug::INFO) << "Disabling compression for GPU-databases\n";
        par.compressed = 0;
    }
    CommandCaller caller;
    caller.addVariable("COMPRESSED", par.compressed == 1 ? "TRUE" : nullptr);
    caller.addVariable("GPU", par.gpu == 1 ? "TRUE" : nullptr);
    caller.addVariable("THREADS", par.createParameterString(par.threadsAndVerbosity));
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));
    const std::string path = FileUtil::getRealPathFromSymLink(scriptPath);
    caller.execProgram(path.c_str(), {par.db1.path, par.db2.path});
}
