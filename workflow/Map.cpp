// map: nearly identical sequences of a query and a target database, by the
// search workflow with low sensitivity, ungapped alignment and high identity
// and coverage thresholds.
#include "CommandCaller.h"
#include "Parameters.h"
#include "SearchMode.h"
#include "WorkflowRun.h"

void setMapWorkflowDefaults(Parameters *p) {
    p->compBiasCorr = 0;
    p->covThr = 0.95f;
    p->covMode = 2;
    p->mask = 0;
    p->minSeqId = 0.9f;
    p->sensitivity = 2.0f;
    p->rescoreMode = 2;
    p->sortResults = 1;
    p->orfStartMode = 1;
    p->minLength = 10;
    p->maxLength = 32734;
}

int map(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    par.PARAM_OVERLAP.addCategory(Parameters::CAT_EXPERT);
    par.PARAM_DB_OUTPUT.addCategory(Parameters::CAT_EXPERT);
    for (QuelmoParameter *option : par.extractorfs) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    par.PARAM_COMPRESSED.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_V.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_THREADS.removeCategory(Parameters::CAT_EXPERT);
    setMapWorkflowDefaults(&par);
    par.parseParameters(argc, argv, command, true, 0, 0);
    // The search's own refusals of the database pair (nucleotides without
    // --search-type), before the run directory is made.
    const int flags = searchModeOf(par, findSearchTarget(par));
    checkSearchKmerSizeOf(par, par.db1.path, par.db2.path);

    CommandCaller caller;
    const std::string runDir = WorkflowRun::prepareRunDirectoryLast(par, command, par.mapWorkflow);
    caller.addVariable("RUNNER", par.mpiRunner);
    // The search always aligns ungapped, whatever the command line says.
    // A nucleotide map takes the nucleotide search's k-mers and pieces unless
    // given: its sequences are compared on diagonals within one piece.
    const bool nucleotidePair =
        (flags & SearchModeFlags::QUERY_NUCLEOTIDE) != 0 && (flags & SearchModeFlags::TARGET_NUCLEOTIDE) != 0;
    std::vector<QuelmoParameter *> options = nestedSearchOptions(par, par.mapWorkflow, nucleotidePair);
    options.push_back(&par.PARAM_ALIGNMENT_MODE);
    par.alignmentMode = 4;
    caller.addVariable("SEARCH_PAR", par.createParameterString(options));
    WorkflowRun::runScript(caller, runDir, "map.sh", par.positionalArgs);
}
