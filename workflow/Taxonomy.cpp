// taxonomy: classifies query sequences by the lowest common ancestor of their
// hits (taxonomy.sh), or whole contigs through their ORFs (taxpercontig.sh).
#include <cfloat>
#include <climits>
#include <cstdlib>

#include "CommandCaller.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "SearchMode.h"
#include "Util.h"
#include "WorkflowRun.h"

void setTaxonomyDefaults(Parameters *p) {
    p->sensitivity = 2.0f;
    p->evalThr = 1.0;
    p->maxRejected = 5;
    p->maxAccept = 30;
    p->alignmentMode = 1;
    p->spacedKmerMode = 1;
    p->orfStartMode = 1;
    p->minLength = 30;
    p->maxLength = 32734;
    p->orfFilter = 1;
}

void setTaxonomyMustPassAlong(Parameters *p) {
    for (QuelmoParameter *option :
         {&p->PARAM_SPACED_KMER_MODE, &p->PARAM_S, &p->PARAM_E, &p->PARAM_MAX_ACCEPT, &p->PARAM_MAX_REJECTED,
          &p->PARAM_ALIGNMENT_MODE, &p->PARAM_ORF_START_MODE, &p->PARAM_MIN_LENGTH, &p->PARAM_MAX_LENGTH}) {
        option->wasSet = true;
    }
}

int taxonomy(int argc, const char **argv, const Command &command) {
    using namespace SearchModeFlags;
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    for (QuelmoParameter *option : par.searchWorkflow) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    for (QuelmoParameter *option :
         {&par.PARAM_S, &par.PARAM_E, &par.PARAM_COMPRESSED, &par.PARAM_THREADS, &par.PARAM_V}) {
        option->removeCategory(Parameters::CAT_EXPERT);
    }
    setTaxonomyDefaults(&par);
    par.parseParameters(argc, argv, command, true, 0, 0);
    setTaxonomyMustPassAlong(&par);

    if (par.lcaMode == 2) {
        Debug(Debug::WARNING) << "2bLCA was replaced by approximate 2bLCA\n";
        par.lcaMode = 3;
    }
    const SearchTarget target = findSearchTarget(par);
    const int flags = searchModeOf(par, target);
    if ((flags & QUERY_NUCLEOTIDE) && (flags & TARGET_NUCLEOTIDE) && par.lcaMode == 3) {
        Debug(Debug::WARNING) << "Accel. 2bLCA cannot be used with nucl-nucl taxonomy, using top-hit instead\n";
        par.lcaMode = 4;
    }

    const std::string runDir = WorkflowRun::prepareRunDirectoryLast(par, command, *command.options);
    CommandCaller caller;
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addVariable("RUNNER", par.mpiRunner);
    caller.addVariable("THREADS_COMP_PAR", par.createParameterString(par.threadsAndCompression));
    caller.addVariable("THREADS_PAR", par.createParameterString(par.threadsAndVerbosity));
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));

    // The hits the LCA is taken from are scored for the LCA only (score
    // alone, or against the best hit's region in 2bLCA); the alignment
    // output gets each query-target pair's own alignment, as a search of
    // the pair computes it. Nucleotide pairs keep the search's alignments:
    // their aligner needs the prefilter's diagonal. Translated pairs cannot
    // be realigned by align, which does not translate, and the LCA search's
    // records are not alignments (score-only, or the best hit's region): a
    // second search of query and target with backtraces gives the alignment
    // output, on the nucleotide sequences with strand. That costs a search,
    // but the pairs' reading frames live only inside the search wrapper.
    const bool contigs = (flags & QUERY_TRANSLATED) && !(flags & TARGET_TRANSLATED);
    const bool translated = (flags & (QUERY_TRANSLATED | TARGET_TRANSLATED)) != 0;
    const bool realignPairs =
        !contigs && !translated && (flags & (QUERY_NUCLEOTIDE | TARGET_NUCLEOTIDE)) == 0 && par.taxOutputMode != 0;
    const bool searchPairs = !contigs && translated && par.taxOutputMode != 0;
    std::string script;
    if (contigs) {
        caller.addVariable("TARGETDB_IDX", target.db);
        par.translate = 1;
        caller.addVariable("EXTRACT_ORFS_PAR", par.createParameterString(par.extractorfs));
        const int lineage = par.taxLineage;
        const int outputMode = par.taxOutputMode;
        const bool lineageSet = par.PARAM_TAX_LINEAGE.wasSet, outputSet = par.PARAM_TAX_OUTPUT_MODE.wasSet;
        par.taxLineage = 0;
        par.taxOutputMode = 2;
        par.PARAM_TAX_LINEAGE.wasSet = par.PARAM_TAX_OUTPUT_MODE.wasSet = true;
        caller.addVariable("TAXONOMY_PAR", par.createParameterString(par.taxonomy, true));
        par.taxLineage = lineage;
        par.taxOutputMode = outputMode;
        par.PARAM_TAX_LINEAGE.wasSet = lineageSet;
        par.PARAM_TAX_OUTPUT_MODE.wasSet = outputSet;
        caller.addVariable("AGGREGATETAX_PAR", par.createParameterString(par.aggregatetax));
        caller.addVariable("SWAPDB_PAR", par.createParameterString(par.swapdb));
        caller.addVariable("OFFSETALIGNMENT_PAR", WorkflowRun::offsetParameters(par, false));
        caller.addSwitch("ORF_FILTER", par.orfFilter != 0 && par.sensitivity >= par.orfFilterS);
        par.minUngappedScore = 3;
        par.diagScore = false;
        par.maxSeqs = 1;
        par.sensitivity = par.orfFilterS;
        caller.addVariable("ORF_FILTER_PREFILTER", par.createParameterString(par.prefilter));
        par.evalThr = par.orfFilterE;
        par.rescoreMode = 2;
        caller.addVariable("ORF_FILTER_RESCOREDIAGONAL", par.createParameterString(par.rescorediagonal));
        par.subdbMode = 1;
        caller.addVariable("CREATESUBDB_PAR", par.createParameterString(par.createsubdb));
        script = "taxpercontig.sh";
    } else {
        if (par.lcaMode == 4) {
            caller.addVariable("TOPHIT_MODE", "1");
        } else if (par.lcaMode == 3) {
            par.lcaSearch = true;
            par.PARAM_LCA_SEARCH.wasSet = true;
            caller.addVariable("TOPHIT_MODE", nullptr);
        }
        // Realigned pairs carry their own backtraces: the search's would go
        // unread (and keep a GPU search from its fastest mode).
        const bool backtrace = par.addBacktrace;
        par.addBacktrace = backtrace && !realignPairs;
        caller.addVariable("SEARCH_PAR", par.createParameterString(par.searchWorkflow, true));
        par.addBacktrace = backtrace;
        if (searchPairs) {
            const int alignmentMode = par.alignmentMode;
            const bool lcaSearch = par.lcaSearch, lcaSearchSet = par.PARAM_LCA_SEARCH.wasSet;
            const bool backtraceSet = par.PARAM_A.wasSet;
            par.alignmentMode = 3;
            par.lcaSearch = false;
            par.PARAM_LCA_SEARCH.wasSet = false;
            par.addBacktrace = true;
            par.PARAM_A.wasSet = true;
            caller.addVariable("ALN_SEARCH_PAR", par.createParameterString(par.searchWorkflow, true));
            par.alignmentMode = alignmentMode;
            par.lcaSearch = lcaSearch;
            par.PARAM_LCA_SEARCH.wasSet = lcaSearchSet;
            par.addBacktrace = backtrace;
            par.PARAM_A.wasSet = backtraceSet;
        } else {
            caller.addVariable("ALN_SEARCH_PAR", nullptr);
        }
        script = "taxonomy.sh";
    }
    if (par.taxOutputMode == 0 || par.taxOutputMode == 2) {
        caller.addVariable("TAX_OUTPUT", SSTR(par.taxOutputMode));
        caller.addVariable("LCA_PAR", par.createParameterString(par.lca));
    } else {
        caller.addVariable("TAX_OUTPUT", "1");
    }
    if (realignPairs) {
        par.alignmentMode = 3;
        par.alignmentOutputMode = 0;
        par.addBacktrace = true;
        par.evalThr = FLT_MAX;
        par.covThr = 0.0f;
        par.minSeqId = 0.0f;
        par.minAlnLen = 0;
        par.maxAccept = INT_MAX;
        par.maxRejected = INT_MAX;
        par.altAli = 0;
        par.realign = false;
        caller.addVariable("PAIR_ALIGN_PAR", par.createParameterString(par.align));
    } else {
        caller.addVariable("PAIR_ALIGN_PAR", nullptr);
    }
    std::vector<std::string> args = {par.db1.path, par.db2.path, par.db3.path, runDir};
    WorkflowRun::runScript(caller, runDir, script, args);
}
