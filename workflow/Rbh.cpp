// rbh and easy-rbh: pairs of sequences of two databases that are each other's
// best hit, from a search in both directions.
#include "CommandCaller.h"
#include "Debug.h"
#include "Parameters.h"
#include "Util.h"
#include "WorkflowRun.h"

void setRbhDefaults(Parameters *par) {
    par->compBiasCorr = 0;
    par->mask = 0;
    par->alignmentMode = 3;
    par->orfStartMode = 1;
    par->minLength = 10;
    par->maxLength = 32734;
}

int rbh(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    par.PARAM_OVERLAP.addCategory(Parameters::CAT_EXPERT);
    par.PARAM_DB_OUTPUT.addCategory(Parameters::CAT_EXPERT);
    WorkflowRun::markExpertLists({&par.extractorfs, &par.splitsequence});
    WorkflowRun::clearCommonExpert(par);
    setRbhDefaults(&par);
    par.parseParameters(argc, argv, command, true, 0, 0);

    CommandCaller caller;
    const std::string runDir = WorkflowRun::prepareRunDirectoryLast(par, command, par.searchWorkflow);
    caller.addVariable("SEARCH_A_B_PAR", par.createParameterString(par.searchWorkflow));
    const int covMode = par.covMode;
    // The reverse search tests the coverage of the same sequence set.
    par.covMode = Util::swapCoverageMode(par.covMode);
    caller.addVariable("SEARCH_B_A_PAR", par.createParameterString(par.searchWorkflow));
    par.covMode = covMode;
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addVariable("VERB_COMP_PAR", par.createParameterString(par.verbosityAndCompression));
    caller.addVariable("THREADS_COMP_PAR", par.createParameterString(par.threadsAndCompression));
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));
    WorkflowRun::runScript(caller, runDir, "rbh.sh", par.positionalArgs);
}

int easyrbh(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    for (QuelmoParameter *option : {&par.PARAM_A, &par.PARAM_MAX_REJECTED, &par.PARAM_ZDROP, &par.PARAM_DB_OUTPUT,
                                    &par.PARAM_OVERLAP, &par.PARAM_RESCORE_MODE}) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    WorkflowRun::markExpertLists({&par.createdb, &par.extractorfs, &par.result2profile});
    WorkflowRun::clearCommonExpert(par);
    par.sensitivity = 5.7f;
    par.removeTmpFiles = true;
    par.alignmentMode = 3;
    par.writeLookup = 0;
    par.createdbMode = 1;
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);
    par.PARAM_S.wasSet = true;
    par.PARAM_REMOVE_TMP_FILES.wasSet = true;
    par.PARAM_ALIGNMENT_MODE.wasSet = true;

    bool needSequences = false, needBacktrace = false, needFullHeaders = false, needLookup = false, needSource = false,
         needTaxMapping = false, needTaxonomy = false;
    Parameters::getOutputFormat(par.formatMode, par.formatOutput, needSequences, needBacktrace, needFullHeaders,
                                needLookup, needSource, needTaxMapping, needTaxonomy);
    if (needBacktrace || par.greedyBestHits) {
        Debug(Debug::INFO) << "Alignment backtraces will be computed, since they were requested by output format.\n";
        par.addBacktrace = true;
        par.PARAM_A.wasSet = true;
    }

    CommandCaller caller;
    std::vector<std::string> files = par.positionalArgs;
    const std::string runDir = WorkflowRun::prepareRunDirectory(par, command, *command.options, files.back());
    caller.addVariable("TMP_PATH", runDir);
    files.pop_back();
    caller.addVariable("RESULTS", files.back());
    files.pop_back();
    caller.addVariable("MAKEPADDEDSEQDB_PAR", par.createParameterString(par.makepaddedseqdb));
    const std::string target = files.back();
    caller.addVariable("TARGET", target);
    files.pop_back();
    if (needTaxMapping || needTaxonomy) {
        const std::vector<std::string> missing = Parameters::findMissingTaxDbFiles(target);
        if (!missing.empty()) {
            Parameters::printTaxDbError(target, missing);
            EXIT(EXIT_FAILURE);
        }
    }
    caller.addVariable("QUERY", files.front());
    caller.addVariable("SEARCH_PAR", par.createParameterString(par.searchWorkflow, true));
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addSwitch("LEAVE_INPUT", par.dbOutput);
    caller.addVariable("RUNNER", par.mpiRunner);
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));
    caller.addVariable("CREATEDB_QUERY_PAR", par.createParameterString(par.createdb));
    par.createdbMode = 0;
    caller.addVariable("CREATEDB_PAR", par.createParameterString(par.createdb));
    caller.addVariable("CONVERT_PAR", par.createParameterString(par.convertalis));
    caller.addSwitch("GPU", par.gpu != 0);
    WorkflowRun::runScript(caller, runDir, "easyrbh.sh", files);
}
