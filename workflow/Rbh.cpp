// rbh and easy-rbh: pairs of sequences of two databases that are each other's
// best hit, from a search in both directions.
#include "CommandCaller.h"
#include "Dbtype.h"
#include "EasyArguments.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "SearchMode.h"
#include "SearchTypeCheck.h"
#include "Util.h"
#include "WorkflowRun.h"

// Both this and the assignments at the top of easyrbh run before parseParameters, so that an
// option on the command line replaces the value set here; run afterwards, they would undo what the
// user asked for.
void setRbhDefaults(Parameters *par) {
    par->compBiasCorr = 0;
    par->mask = 0;
    par->alignmentMode = 3;
    par->orfStartMode = 1;
    par->minLength = 10;
    par->maxLength = 32734;
}

// Builds the option text of two searches from one option list: the A to B text first, then the B
// to A text with par.covMode swapped in between. Everything that can refuse the pair of databases
// runs before the run directory is made, so a refused call leaves no new directory behind.
int rbh(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    par.PARAM_OVERLAP.addCategory(Parameters::CAT_EXPERT);
    par.PARAM_DB_OUTPUT.addCategory(Parameters::CAT_EXPERT);
    WorkflowRun::markExpertLists({&par.extractorfs, &par.splitsequence});
    WorkflowRun::clearCommonExpert(par);
    setRbhDefaults(&par);
    par.parseParameters(argc, argv, command, true, 0, 0);

    // the searches of both directions check their target's index themselves
    refuseWrongSearchType(par.searchType, {par.db1.path, FileUtil::parseDbType(par.db1.path.c_str())},
                          {par.db2.path, FileUtil::parseDbType(par.db2.path.c_str())},
                          {std::string(), -1, "createindex", false});
    checkSearchKmerSizeOf(par, par.db1.path, par.db2.path);
    // Each database is the target once, so the k-mer size is tested in both directions: a profile
    // database against sequences gives a different pair of types when the roles change.
    checkSearchKmerSizeOf(par, par.db2.path, par.db1.path);
    CommandCaller caller;
    const std::string runDir = WorkflowRun::prepareRunDirectoryLast(par, command, par.searchWorkflow);
    // A nucleotide pair searches both strands, with its long k-mers and
    // pieces, unless the user chose otherwise.
    const bool nucleotidePair = Dbtype::base(FileUtil::parseDbType(par.db1.path.c_str())) == Dbtype::Nucleotide &&
                                Dbtype::base(FileUtil::parseDbType(par.db2.path.c_str())) == Dbtype::Nucleotide;
    // The list holds pointers to the options and not their values, so the same list gives a
    // different text once par.covMode has changed.
    const std::vector<QuelmoParameter *> searchOptions = nestedSearchOptions(par, par.searchWorkflow, nucleotidePair);
    caller.addVariable("SEARCH_A_B_PAR", par.createParameterString(searchOptions));
    const int covMode = par.covMode;
    // The reverse search tests the coverage of the same sequence set.
    par.covMode = Util::swapCoverageMode(par.covMode);
    caller.addVariable("SEARCH_B_A_PAR", par.createParameterString(searchOptions));
    // Parameters is one shared instance, so the user's mode goes back before any further option
    // text is made from it.
    par.covMode = covMode;
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addVariable("VERB_COMP_PAR", par.createParameterString(par.verbosityAndCompression));
    caller.addVariable("THREADS_COMP_PAR", par.createParameterString(par.threadsAndCompression));
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));
    WorkflowRun::runScript(caller, runDir, "rbh.sh", par.positionalArgs);
}

// The databases are made by the script, from the two createdb option texts exported here, so the
// checks before it cannot rely on the types of finished databases as rbh does.
int easyrbh(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    EasyArguments::markExpert(par, {&par.createdb, &par.extractorfs, &par.result2profile});
    par.sensitivity = 5.7f;
    par.removeTmpFiles = true;
    par.alignmentMode = 3;
    par.writeLookup = 0;
    par.createdbMode = 1;
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);
    // From here on these three options count as given, whether the user typed them or not. The
    // flags are set after parsing and matter wherever wasSet decides if a value was chosen.
    par.PARAM_S.wasSet = true;
    par.PARAM_REMOVE_TMP_FILES.wasSet = true;
    par.PARAM_ALIGNMENT_MODE.wasSet = true;

    const EasyArguments::OutputNeeds needs = EasyArguments::prepareOutput(par);
    refuseWrongEasySearchType(par, false);
    checkKmerSizeOfAnyType(par);
    CommandCaller caller;
    // Needed before the lines below: it supplies the queries, whose first entry becomes QUERY, and
    // the run directory the script is started in.
    const EasyArguments::Split split = EasyArguments::splitArguments(par, command, caller, needs.taxonomy);
    caller.addVariable("MAKEPADDEDSEQDB_PAR", par.createParameterString(par.makepaddedseqdb));
    caller.addVariable("QUERY", split.queries.front());
    caller.addVariable("SEARCH_PAR", par.createParameterString(par.searchWorkflow, true));
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addSwitch("LEAVE_INPUT", par.dbOutput);
    caller.addVariable("RUNNER", par.mpiRunner);
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));
    // The query is linked; the target is copied, shuffled as by default.
    const bool shuffle = par.shuffle;
    WorkflowRun::linkInputByDefault(caller, par, par.PARAM_CREATEDB_MODE.wasSet);
    caller.addVariable("CREATEDB_QUERY_PAR", par.createParameterString(par.createdb));
    // The query's text is finished, so the shared values can now be turned into the target's: mode
    // 0 whatever the query used, and the shuffle setting saved before linkInputByDefault was
    // called.
    par.createdbMode = 0;
    par.shuffle = shuffle;
    caller.addVariable("CREATEDB_PAR", par.createParameterString(par.createdb));
    caller.addVariable("CONVERT_PAR", par.createParameterString(par.convertalis));
    caller.addSwitch("GPU", par.gpu != 0);
    WorkflowRun::runScript(caller, split.runDir, "easyrbh.sh", split.queries);
}
