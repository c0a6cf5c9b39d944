// easy-taxonomy: query files and a target with taxonomy to the per-query taxon
// table, the taxonomy report, the per-target top-hit summary and the top-hit
// alignments, through createdb, the taxonomy workflow and the converters.
#include <cfloat>
#include <cstdlib>

#include "CommandCaller.h"
#include "EasyArguments.h"
#include "Parameters.h"
#include "WorkflowRun.h"

// Assigns taxa to query files by running easy-taxonomy.sh with one parameter string per step.
// easytaxonomy() layers the easy defaults over the taxonomy defaults, parses, marks the presets as
// given and then exports the strings. The Parameters object is changed between exports, so the
// order of the addVariable calls decides which step sees which value.
void setEasyTaxonomyDefaults(Parameters *p) {
    p->removeTmpFiles = true;
    p->createdbMode = 1;
    p->writeLookup = 0;
}

void setEasyTaxonomyMustPassAlong(Parameters *p) {
    p->PARAM_REMOVE_TMP_FILES.wasSet = true;
    p->PARAM_CREATEDB_MODE.wasSet = true;
    p->PARAM_WRITE_LOOKUP.wasSet = true;
}

void setTaxonomyDefaults(Parameters *p);
void setTaxonomyMustPassAlong(Parameters *p);

int easytaxonomy(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    for (const std::vector<QuelmoParameter *> *list :
         {&par.createdb, &par.searchWorkflow, &par.convertalis, &par.createtsv}) {
        for (QuelmoParameter *option : *list) {
            option->addCategory(Parameters::CAT_EXPERT);
        }
    }
    // These options are in everyday use, so they leave the expert section again; this must follow
    // the loop that may have put them there.
    for (QuelmoParameter *option :
         {&par.PARAM_S, &par.PARAM_E, &par.PARAM_COMPRESSED, &par.PARAM_THREADS, &par.PARAM_V}) {
        option->removeCategory(Parameters::CAT_EXPERT);
    }
    setTaxonomyDefaults(&par);
    // Runs after the taxonomy defaults, so its values win where both set the same field.
    setEasyTaxonomyDefaults(&par);
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);
    // Saved right after parsing, because setEasyTaxonomyMustPassAlong marks the option as given
    // and would hide whether the user set it.
    const bool createdbModeGiven = par.PARAM_CREATEDB_MODE.wasSet;
    setTaxonomyMustPassAlong(&par);
    setEasyTaxonomyMustPassAlong(&par);
    // The top-hit table's counts come from the alignments' backtraces.
    EasyArguments::prepareOutput(par);

    CommandCaller caller;
    // The outputs of easy-taxonomy.sh's placeOutputs.
    const std::string results = par.positionalArgs[par.positionalArgs.size() - 2];
    // Locked before splitArguments makes the run directory.
    WorkflowRun::lockFlatOutputs(caller, {results + "_lca.tsv", results + "_report", results + "_tophit_report",
                                          results + "_tophit_aln"});
    // The taxonomy step checks the target's taxonomy files.
    const EasyArguments::Split split = EasyArguments::splitArguments(par, command, caller, false);
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addVariable("RUNNER", par.mpiRunner);
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));
    // Set after parsing, so mode 2 replaces a user's choice, and marked as given so that the
    // filtered TAXONOMY_PAR contains it.
    par.taxOutputMode = 2;
    par.PARAM_TAX_OUTPUT_MODE.wasSet = true;
    caller.addVariable("TAXONOMY_PAR", par.createParameterString(par.taxonomy, true));
    WorkflowRun::linkInputByDefault(caller, par, createdbModeGiven);
    caller.addVariable("CREATEDB_QUERY_PAR", par.createParameterString(par.createdb));
    caller.addVariable("CONVERT_PAR", par.createParameterString(par.convertalis));
    caller.addVariable("TAXONOMYREPORT_PAR", par.createParameterString(par.taxonomyreport));
    caller.addVariable("CREATETSV_PAR", par.createParameterString(par.createtsv));
    // Raised to the largest float for the swap step only after TAXONOMY_PAR and CONVERT_PAR were
    // built, so those keep the user's threshold. Moving this up would change them.
    par.evalThr = FLT_MAX;
    caller.addVariable("SWAPRESULT_PAR", par.createParameterString(par.swapresults));
    par.pickIdFrom = 1;
    caller.addVariable("ADDTAXONOMY_PAR", par.createParameterString(par.addtaxonomy));
    caller.addVariable("THREADS_COMP_PAR", par.createParameterString(par.threadsAndCompression));
    WorkflowRun::runScript(caller, split.runDir, "easy-taxonomy.sh", split.queries);
}
