// easy-search: query files and a target (file or database) to a finished hit
// table, through createdb, the search workflow and convertalis.
#include <cstdlib>

#include "CommandCaller.h"
#include "Debug.h"
#include "LinsearchIndexReader.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"
#include "Util.h"
#include "WorkflowRun.h"

namespace {
void markHelp(Parameters &par) {
    for (QuelmoParameter *option : {&par.PARAM_A, &par.PARAM_MAX_REJECTED, &par.PARAM_ZDROP, &par.PARAM_DB_OUTPUT,
                                    &par.PARAM_OVERLAP, &par.PARAM_RESCORE_MODE}) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    for (const std::vector<QuelmoParameter *> *list :
         {&par.createdb, &par.extractorfs, &par.splitsequence, &par.result2profile}) {
        for (QuelmoParameter *option : *list) {
            option->addCategory(Parameters::CAT_EXPERT);
        }
    }
    par.PARAM_COMPRESSED.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_THREADS.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_V.removeCategory(Parameters::CAT_EXPERT);
}
} // namespace

void setEasySearchDefaults(Parameters *p, bool linsearch) {
    if (linsearch) {
        p->shuffle = false;
    }
    p->sensitivity = 5.7f;
    p->removeTmpFiles = true;
    p->writeLookup = 0;
    p->alignmentMode = 3;
}

void setEasySearchMustPassAlong(Parameters *p, bool linsearch) {
    if (linsearch) {
        p->PARAM_SHUFFLE.wasSet = true;
    }
    p->PARAM_S.wasSet = true;
    p->PARAM_REMOVE_TMP_FILES.wasSet = true;
    p->PARAM_ALIGNMENT_MODE.wasSet = true;
}

int doeasysearch(int argc, const char **argv, const Command &command, bool linsearch) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    markHelp(par);
    setEasySearchDefaults(&par, linsearch);
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);
    setEasySearchMustPassAlong(&par, linsearch);

    bool needSequences = false, needBacktrace = false, needFullHeaders = false, needLookup = false, needSource = false,
         needTaxMapping = false, needTaxonomy = false;
    Parameters::getOutputFormat(par.formatMode, par.formatOutput, needSequences, needBacktrace, needFullHeaders,
                                needLookup, needSource, needTaxMapping, needTaxonomy);
    if (needBacktrace || par.greedyBestHits) {
        Debug(Debug::INFO) << "Alignment backtraces will be computed, since they were requested by output format.\n";
        par.addBacktrace = true;
        par.PARAM_A.wasSet = true;
    }
    if (needLookup) {
        par.writeLookup = 1;
    }

    std::vector<std::string> files = par.positionalArgs;
    CommandCaller caller;
    const std::string runDir = WorkflowRun::prepareRunDirectory(par, command, *command.options, files.back());
    caller.addVariable("TMP_PATH", runDir);
    files.pop_back();
    caller.addVariable("RESULTS", files.back());
    files.pop_back();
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

    std::vector<QuelmoParameter *> *searchOptions = &par.searchWorkflow;
    if (linsearch) {
        const bool hasIndex = !LinsearchIndexReader::searchForIndex(target).empty();
        caller.addVariable("INDEXEXT", hasIndex ? ".linidx" : nullptr);
        caller.addVariable("SEARCH_MODULE", "linsearch");
        caller.addSwitch("LINSEARCH", true);
        // Only the given options: createlinindex and linsearch then both
        // apply their own (equal) defaults, so the index fits the search.
        caller.addVariable("CREATELININDEX_PAR", par.createParameterString(par.createlinindex, true));
        searchOptions = &par.linsearchWorkflow;
    } else {
        const bool hasIndex = !PrefilteringIndexReader::searchForIndex(target).empty();
        caller.addVariable("INDEXEXT", hasIndex ? ".idx" : nullptr);
        caller.addVariable("SEARCH_MODULE", "search");
        caller.addVariable("LINSEARCH", nullptr);
        caller.addVariable("CREATELININDEX_PAR", nullptr);
    }

    caller.addVariable("SEARCH_PAR", par.createParameterString(*searchOptions, true));
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addSwitch("GREEDY_BEST_HITS", par.greedyBestHits);
    caller.addSwitch("LEAVE_INPUT", par.dbOutput);
    caller.addVariable("RUNNER", par.mpiRunner);
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));
    const bool shuffle = par.shuffle;
    par.shuffle = false;
    caller.addVariable("CREATEDB_QUERY_PAR", par.createParameterString(par.createdb));
    par.shuffle = shuffle;
    par.createdbMode = 0;
    caller.addVariable("CREATEDB_PAR", par.createParameterString(par.createdb));
    caller.addSwitch("GPU", par.gpu != 0);
    caller.addVariable("MAKEPADDEDSEQDB_PAR", par.createParameterString(par.makepaddedseqdb));
    caller.addVariable("CONVERT_PAR", par.createParameterString(par.convertalis));
    caller.addVariable("SUMMARIZE_PAR", par.createParameterString(par.summarizeresult));

    WorkflowRun::runScript(caller, runDir, "easysearch.sh", files);
}

int easysearch(int argc, const char **argv, const Command &command) {
    return doeasysearch(argc, argv, command, false);
}

int easylinsearch(int argc, const char **argv, const Command &command) {
    return doeasysearch(argc, argv, command, true);
}
