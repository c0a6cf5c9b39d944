// easy-search: query files and a target (file or database) to a finished hit
// table, through createdb, the search workflow and convertalis.
#include <cstdlib>

#include "CommandCaller.h"
#include "EasyArguments.h"
#include "FileUtil.h"
#include "LinsearchIndexReader.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"
#include "SearchMode.h"
#include "SearchTypeCheck.h"
#include "Util.h"
#include "WorkflowRun.h"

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
    EasyArguments::markExpert(par, {&par.createdb, &par.extractorfs, &par.splitsequence, &par.result2profile});
    setEasySearchDefaults(&par, linsearch);
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);
    setEasySearchMustPassAlong(&par, linsearch);

    const EasyArguments::OutputNeeds needs = EasyArguments::prepareOutput(par);
    if (needs.lookup) {
        par.writeLookup = 1;
    }

    refuseWrongEasySearchType(par, linsearch);
    if (linsearch) {
        refuseWrappedLinsearch(par);
    } else {
        checkKmerSizeOfAnyType(par);
    }
    // The inputs have no type yet: only --search-type 3 says that the search
    // aligns nucleotides (without it a nucleotide pair is refused anyway).
    checkProteinGapCosts(par, par.searchType != 3);
    // A target database of pieces is refused by its name, before the run
    // directory (the output and the run directory follow the target).
    const std::string &given = par.positionalArgs[par.positionalArgs.size() - 3];
    if (par.searchType == 3 && FileUtil::fileExists((given + ".dbtype").c_str())) {
        refusePieceDatabase(given, par.threads);
    }
    CommandCaller caller;
    const EasyArguments::Split split = EasyArguments::splitArguments(par, command, caller, needs.taxonomy);
    const std::string &target = split.target;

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

    WorkflowRun::runScript(caller, split.runDir, "easysearch.sh", split.queries);
}

int easysearch(int argc, const char **argv, const Command &command) {
    return doeasysearch(argc, argv, command, false);
}

int easylinsearch(int argc, const char **argv, const Command &command) {
    return doeasysearch(argc, argv, command, true);
}
