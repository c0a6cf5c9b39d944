// multihitdb and multihitsearch: sets of sequences (all ORFs of one input
// file, e.g. one genome) searched against other sets, a hit between two sets
// judged from the best hits of their members.
#include "Command.h"
#include "CommandCaller.h"
#include "Parameters.h"
#include "WorkflowRun.h"

void setMultiHitDbWorkflowDefaults(Parameters *par) {
    par->minLength = 30;
}

void setMultiHitSearchWorkflowDefaults(Parameters *par) {
    par->simpleBestHit = true;
    par->sensitivity = 5.7f;
    par->evalThr = 100.0;
    par->alignmentMode = 2;
}

int multihitdb(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    setMultiHitDbWorkflowDefaults(&par);
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);

    // The run directory is named by the input files and the output alone.
    const std::string tmpBase = par.positionalArgs.back();
    par.positionalArgs.pop_back();
    const std::string runDir = WorkflowRun::prepareRunDirectory(par, command, *command.options, tmpBase);

    CommandCaller caller;
    caller.addVariable("OUTDB", par.positionalArgs.back());
    par.positionalArgs.pop_back();
    caller.addVariable("TMP_PATH", runDir);
    // --remove-tmp-files is no option of this command: an enclosing run's
    // setting stays in force.
    if (par.removeTmpFiles) {
        caller.addSwitch("REMOVE_TMP", true);
    }
    caller.addVariable("CREATEDB_PAR", par.createParameterString(par.createdb));
    caller.addVariable("EXTRACTORFS_PAR", par.createParameterString(par.extractorfs));
    caller.addVariable("TRANSLATENUCS_PAR", par.createParameterString(par.translatenucs));
    caller.addVariable("SWAPDB_PAR", par.createParameterString(par.swapdb));
    par.stat = "linecount";
    caller.addVariable("RESULT2STATS_PAR", par.createParameterString(par.result2stats));
    caller.addVariable("THREADS_PAR", par.createParameterString(par.threadsAndVerbosity));
    caller.addVariable("VERBOSITY_PAR", par.createParameterString(par.onlyVerbosity));
    WorkflowRun::runScript(caller, runDir, "multihitdb.sh", par.positionalArgs);
}

int multihitsearch(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    setMultiHitSearchWorkflowDefaults(&par);
    par.PARAM_MAX_REJECTED.addCategory(Parameters::CAT_EXPERT);
    par.PARAM_DB_OUTPUT.addCategory(Parameters::CAT_EXPERT);
    par.PARAM_OVERLAP.addCategory(Parameters::CAT_EXPERT);
    WorkflowRun::markExpertLists({&par.extractorfs, &par.splitsequence, &par.result2profile});
    WorkflowRun::clearCommonExpert(par);
    par.parseParameters(argc, argv, command, true, 0, 0);

    CommandCaller caller;
    const std::string runDir = WorkflowRun::prepareRunDirectoryLast(par, command, *command.options);
    // REMOVE_TMP, THREADS_PAR, VERBOSITY, and RUNNER for the nested search,
    // whose --mpi-runner defaults to it.
    WorkflowRun::exportCommonVariables(caller, par);
    caller.addVariable("SEARCH_PAR", par.createParameterString(par.searchWorkflow));
    caller.addVariable("BESTHITBYSET_PAR", par.createParameterString(par.besthitperset));
    WorkflowRun::runScript(caller, runDir, "multihitsearch.sh", par.positionalArgs);
}
