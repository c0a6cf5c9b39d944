// The shared first steps of the easy workflows.
#include "EasyArguments.h"

#include <cstdlib>

#include "Command.h"
#include "Debug.h"
#include "Parameters.h"
#include "WorkflowRun.h"

// Adjusts the shared parameters for an easy workflow and takes its positional arguments apart.
// markExpert only changes option categories for the help screen, so it belongs before parsing;
// prepareOutput and splitArguments read parsed values and belong after it. The taxonomy need
// returned by prepareOutput can be handed to splitArguments as checkTaxonomy.
void EasyArguments::markExpert(Parameters &par, std::initializer_list<const std::vector<QuelmoParameter *> *> lists) {
    for (QuelmoParameter *option : {&par.PARAM_A, &par.PARAM_MAX_REJECTED, &par.PARAM_ZDROP, &par.PARAM_DB_OUTPUT,
                                    &par.PARAM_OVERLAP, &par.PARAM_RESCORE_MODE}) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    WorkflowRun::markExpertLists(lists);
    // Has to come last, because the lists just marked may contain the common options and would put
    // them back into the expert section.
    WorkflowRun::clearCommonExpert(par);
}

EasyArguments::OutputNeeds EasyArguments::prepareOutput(Parameters &par) {
    bool needSequences = false, needBacktrace = false, needFullHeaders = false, needLookup = false, needSource = false,
         needTaxMapping = false, needTaxonomy = false;
    const std::vector<int> columns =
        Parameters::getOutputFormat(par.formatMode, par.formatOutput, needSequences, needBacktrace, needFullHeaders,
                                    needLookup, needSource, needTaxMapping, needTaxonomy);
    if (needBacktrace || Parameters::countsAlignmentColumns(par.formatMode, columns) || par.greedyBestHits) {
        Debug(Debug::INFO) << "Alignment backtraces will be computed, since they were requested by output format.\n";
        par.addBacktrace = true;
        // Marked as given so that parameter strings limited to given options also carry it.
        par.PARAM_A.wasSet = true;
    }
    return OutputNeeds{needLookup, needTaxMapping || needTaxonomy};
}

EasyArguments::Split EasyArguments::splitArguments(Parameters &par, const Command &command, CommandCaller &caller,
                                                   bool checkTaxonomy) {
    Split split;
    // The arguments are taken off the end, so at least three are needed. For "a.fa b.fa db out
    // tmp", tmp leads to runDir, out becomes RESULTS, db becomes TARGET, and a.fa and b.fa remain
    // as queries.
    split.queries = par.positionalArgs;
    split.runDir = WorkflowRun::prepareRunDirectory(par, command, *command.options, split.queries.back());
    caller.addVariable("TMP_PATH", split.runDir);
    split.queries.pop_back();
    caller.addVariable("RESULTS", split.queries.back());
    split.queries.pop_back();
    split.target = split.queries.back();
    caller.addVariable("TARGET", split.target);
    split.queries.pop_back();
    if (checkTaxonomy) {
        const std::vector<std::string> missing = Parameters::findMissingTaxDbFiles(split.target);
        if (!missing.empty()) {
            Parameters::printTaxDbError(split.target, missing);
            EXIT(EXIT_FAILURE);
        }
    }
    return split;
}
