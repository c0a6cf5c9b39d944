// enrich: widens the search result of a query set through a target
// collection organised as profiles. The queries are searched exhaustively
// against the target profiles and turned into query profiles; each iteration
// aligns these against the consensus sequences of the target profiles,
// expands every hit on a profile into hits on its member sequences and merges
// the new hits into the running result, from which the next query profiles
// are made.
#include <string>

#include "CommandCaller.h"
#include "Parameters.h"
#include "Util.h"
#include "WorkflowRun.h"

void setEnrichWorkflowDefaults(Parameters *par) {
    par->numIterations = 3;
    par->expansionMode = 1;
}

int enrich(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    setEnrichWorkflowDefaults(&par);
    par.parseParameters(argc, argv, command, true, 0, 0);

    CommandCaller caller;
    const std::string runDir = WorkflowRun::prepareRunDirectoryLast(par, command, par.enrich);
    caller.addVariable("RUNNER", par.mpiRunner);
    caller.addVariable("NUM_IT", SSTR(par.numIterations));
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);

    // The first search: exhaustive, one iteration, with backtraces for the
    // query profiles (the backtraces stay on for every later step).
    par.addBacktrace = true;
    const int numIterations = par.numIterations;
    const bool exhaustiveSearch = par.exhaustiveSearch;
    par.numIterations = 1;
    par.exhaustiveSearch = true;
    caller.addVariable("PROF_SEARCH_PAR", par.createParameterString(par.searchWorkflow));
    par.numIterations = numIterations;
    par.exhaustiveSearch = exhaustiveSearch;

    caller.addVariable("PROF_PROF_PAR", par.createParameterString(par.result2profile));
    caller.addVariable("SUBSTRACT_PAR", par.createParameterString(par.subtractdbs));
    caller.addVariable("VERBOSITY_PAR", par.createParameterString(par.onlyVerbosity));
    caller.addVariable("ALIGN_MODULE", "align");

    // Every iteration but the last one keeps hits by the profile threshold.
    const double evalThr = par.evalThr;
    par.realign = false;
    par.evalThr = par.eProfile;
    for (int i = 0; i < numIterations; ++i) {
        if (i == numIterations - 1) {
            par.evalThr = evalThr;
        }
        const std::string suffix = SSTR(i);
        caller.addVariable(("PREFILTER_PAR_" + suffix).c_str(), par.createParameterString(par.prefilter));
        caller.addVariable(("ALIGNMENT_PAR_" + suffix).c_str(), par.createParameterString(par.align));
        caller.addVariable(("EXPAND_PAR_" + suffix).c_str(), par.createParameterString(par.expandaln));
        caller.addVariable(("PROFILE_PAR_" + suffix).c_str(), par.createParameterString(par.result2profile));
    }
    WorkflowRun::runScript(caller, runDir, "enrich.sh", par.positionalArgs);
}
