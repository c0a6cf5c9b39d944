// Parameter strings of the search scripts and their wrappers.
#include "SearchVariables.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "CommandCaller.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "SearchMode.h"
#include "Util.h"
#include "WorkflowRun.h"

namespace {
[[noreturn]] void refuse(const char *message) {
    Debug(Debug::ERROR) << message;
    EXIT(EXIT_FAILURE);
}

const char *prefilterModeName(int mode) {
    switch (mode) {
    case 0:
        return "KMER";
    case 1:
        return "UNGAPPED";
    case 2:
        return "EXHAUSTIVE";
    case 3:
        return "UNGAPPED_AND_GAPPED";
    default:
        return nullptr;
    }
}
} // namespace

SearchVariables::SearchVariables(Parameters &par, CommandCaller &caller, const std::string &runDir)
    : par(par), caller(caller), runDir(runDir) {}

void SearchVariables::set(const char *name, const std::string &value) {
    caller.addVariable(name, value.c_str());
}

std::string SearchVariables::alignmentParameters() {
    return WorkflowRun::alignmentParameters(par);
}

// Settles par.prefilterMode, so it has to run before exportPrefilter and exportInnerScript, which
// choose the option strings by that mode.
void SearchVariables::exportCommon() {
    WorkflowRun::exportCommonVariables(caller, par);
    // Alignment mode 4 wins over lcaSearch: an ungapped search rescores diagonals even when both
    // are set.
    const char *alignModule = par.alignmentMode == 4 ? "rescorediagonal" : (par.lcaSearch ? "lcaalign" : "align");
    set("ALIGN_MODULE", alignModule);
    // A prefilter mode given by the user is kept; only an unset one is replaced for the GPU.
    if (par.gpu == 1 && !par.PARAM_PREFILTER_MODE.wasSet) {
        // Mode 3 is kept from iterative searches, because exportIterativeSearch renders prefilter
        // options for modes 0 and 1 only. For a single round it is taken only if nothing beyond
        // alignment mode 1 is asked: no alternative alignments, score bias, realignment or
        // backtrace.
        if (par.numIterations > 1) {
            par.prefilterMode = 1;
        } else if (par.alignmentMode == 1 && par.altAli <= 0 && par.scoreBias == 0.0f && !par.realign &&
                   !par.addBacktrace) {
            par.prefilterMode = 3;
        } else {
            par.prefilterMode = 1;
        }
    }
    caller.addVariable("PREFMODE", prefilterModeName(par.prefilterMode));
}

// Only the variable that belongs to the mode is set; mode 2 gets none. The caller hands in the
// k-mer options so that it can leave some out, as exportSearch does.
void SearchVariables::exportPrefilter(const std::string &suffix, const std::vector<QuelmoParameter *> &kmerOptions) {
    if (par.prefilterMode == 0) {
        set("PREFILTER_PAR" + suffix, par.createParameterString(kmerOptions));
    } else if (par.prefilterMode == 1 || par.prefilterMode == 3) {
        set("UNGAPPEDPREFILTER_PAR" + suffix, par.createParameterString(par.ungappedprefilter));
    }
}

// The order of the tests decides: an exhaustive search wins over everything, and a profile target
// is handled before the iteration count is looked at. The returned script name is what the two
// wrapper exports take as innerScript.
std::string SearchVariables::exportInnerScript(int flags) {
    using namespace SearchModeFlags;
    if (par.exhaustiveSearch) {
        exportSlicedTargetProfile();
        return "searchslicedtargetprofile.sh";
    }
    // Whether the option was given counts, not its value, so a given iteration count of 1 also
    // selects this script.
    if ((flags & QUERY_AMINO_ACID) && (flags & TARGET_PROFILE) && par.PARAM_NUM_ITERATIONS.wasSet) {
        exportIterativeProfileProfile();
        return "iterativepp.sh";
    }
    if (flags & TARGET_PROFILE) {
        exportTargetProfile();
        return "searchtargetprofile.sh";
    }
    if (par.numIterations > 1) {
        exportIterativeSearch();
        return "blastpgp.sh";
    }
    exportSearch();
    return "blastp.sh";
}

void SearchVariables::exportSlicedTargetProfile() {
    if (par.gpu != 0) {
        refuse("No GPU support in exhaustive search\n");
    }
    set("AVAIL_DISK", SSTR(static_cast<unsigned long>(par.diskSpaceLimit)));
    const size_t queries = FileUtil::countLines(par.db1.indexPath.c_str());
    const size_t targets = FileUtil::countLines(par.db2.indexPath.c_str());
    // The target is searched against the query: rescale the e-value to the
    // query database's size.
    const float ratio = static_cast<float>(queries) / static_cast<float>(targets);
    // With 100 queries and 1000 targets the ratio is 0.1, and a threshold of 0.001 becomes 0.0001.
    // The scaled value stays in par after this method, unlike maxSeqs and covMode, which are put
    // back.
    par.evalThr = par.evalThr * static_cast<double>(ratio);
    const int covMode = par.covMode;
    // Query and target trade places, so coverage has to be read from the other side. The original
    // mode returns only at the end, after the strings of the swapped search are rendered.
    par.covMode = Util::swapCoverageMode(par.covMode);
    const size_t maxSeqs = par.maxSeqs;
    // Each target's result list must have room for all queries: 50 queries give a limit of 300,
    // 5000 queries give 5000.
    par.maxSeqs = std::max<size_t>(300, queries);
    exportPrefilter("", par.prefilter);
    par.maxSeqs = maxSeqs;
    // The swap step gets the largest double as its threshold, so that it drops no hit for its
    // e-value; the scaled threshold is back before the filter and alignment strings are rendered.
    const double evalue = par.evalThr;
    par.evalThr = DBL_MAX;
    set("SWAPRES_PAR", par.createParameterString(par.swapresults));
    par.evalThr = evalue;
    set("FILTER_PAR", par.createParameterString(par.filterresult));
    set("FILTER_RESULT", par.exhaustiveSearchFilter == 1 ? "1" : "0");
    set("ALIGNMENT_PAR", alignmentParameters());
    if (par.alignmentMode != 4) {
        // Set after ALIGNMENT_PAR was rendered, so that this change can reach only
        // ALIGNMENT_IT_PAR.
        par.alignmentOutputMode = 1;
        set("ALIGNMENT_IT_PAR", par.createParameterString(par.align));
    }
    par.covMode = covMode;
}

void SearchVariables::exportIterativeProfileProfile() {
    if (par.gpu != 0) {
        refuse("No GPU support in profile-profile search\n");
    }
    const int iterations = par.numIterations;
    const double evalue = par.evalThr;
    const int pseudoCntMode = par.pseudoCntMode;
    // These values are meant for the nested search in SEARCH_PAR: one exhaustive round with
    // backtraces. A string captures par as it is when rendered, so the assignments and set calls
    // must keep their order.
    par.exhaustiveSearch = true;
    par.addBacktrace = true;
    par.numIterations = 1;
    par.pseudoCntMode = 0;
    set("EXPANDALN_PAR", par.createParameterString(par.expandaln));
    // With several rounds, hits of the early ones must also meet the profile threshold; a single
    // round keeps the user's own.
    if (iterations != 1) {
        par.evalThr = std::min(par.evalThr, par.eProfile);
    }
    set("SEARCH_PAR", par.createParameterString(par.searchWorkflow));
    par.pseudoCntMode = pseudoCntMode;
    set("EXPANDPROFILE_PAR", par.createParameterString(par.expand2profile));
    par.numIterations = iterations;
    set("NUM_IT", SSTR(iterations));
    set("MERGE_PAR", par.createParameterString(par.mergedbs));
    set("SUBTRACT_PAR", par.createParameterString(par.subtractdbs));
    set("VERBOSITY_PAR", par.createParameterString(par.onlyVerbosity));
    set("CONSENSUS_PAR", par.createParameterString(par.profile2consensus));
    // Starts at 1 because SEARCH_PAR serves the first round. Three iterations give the suffixes _1
    // and _2, and only _2 gets the user's e-value back.
    for (int i = 1; i < iterations; ++i) {
        if (i == iterations - 1) {
            par.evalThr = evalue;
        }
        exportPrefilter("_" + SSTR(i), par.prefilter);
        set("ALIGNMENT_PAR_" + SSTR(i), alignmentParameters());
    }
}

void SearchVariables::exportTargetProfile() {
    if (par.gpu != 0) {
        refuse("No GPU support in target-side k-mer search\n");
    }
    set("PREFILTER_PAR", par.createParameterString(par.prefilter));
    const size_t maxSeqs = par.maxSeqs;
    const int covMode = par.covMode;
    // The alignment step runs with the sides swapped and practically no limit on hits. The user's
    // limit and coverage mode are restored before SWAP_PAR, which turns the results back.
    par.maxSeqs = 2147483647;
    par.covMode = Util::swapCoverageMode(par.covMode);
    set("ALIGNMENT_PAR", alignmentParameters());
    par.maxSeqs = maxSeqs;
    par.covMode = covMode;
    set("SWAP_PAR", par.createParameterString(par.swapresults));
}

void SearchVariables::exportIterativeSearch() {
    const int iterations = par.numIterations;
    set("NUM_IT", SSTR(iterations));
    set("SUBSTRACT_PAR", par.createParameterString(par.subtractdbs));
    set("VERBOSITY_PAR", par.createParameterString(par.onlyVerbosity));
    const double evalue = par.evalThr;
    // With an e-value of 10, a profile threshold of 0.1 and three rounds, the rounds use 0.1, 0.1
    // and 10. Realignment is on in the first round only.
    par.evalThr = std::min(par.evalThr, par.eProfile);
    for (int i = 0; i < iterations; ++i) {
        par.realign = (i == 0);
        if (i == iterations - 1) {
            par.evalThr = evalue;
        }
        const std::string suffix = "_" + SSTR(i);
        if (par.prefilterMode == 0) {
            set("PREFILTER_PAR" + suffix, par.createParameterString(par.prefilter));
        } else if (par.prefilterMode == 1) {
            set("UNGAPPEDPREFILTER_PAR" + suffix, par.createParameterString(par.ungappedprefilter));
        }
        set("ALIGNMENT_PAR" + suffix, alignmentParameters());
        set("PROFILE_PAR" + suffix, par.createParameterString(par.result2profile));
    }
}

void SearchVariables::exportSearch() {
    // A single step uses the sensitivity itself, which also keeps the division by sensSteps - 1
    // below away from zero.
    if (par.sensSteps <= 1) {
        set("SENSE_0", SSTR(par.sensitivity, 1));
        set("STEPS", "1");
    } else {
        if (par.gpu != 0) {
            refuse("No GPU support in increasing sensitivity search\n");
        }
        if (par.startSens > par.sensitivity) {
            refuse("--start-sens can not be greater than -s\n");
        }
        set("SENSE_0", SSTR(par.startSens));
        // From 4 to 7 in 4 steps the increment is 1, giving SENSE_0 to SENSE_3 as 4, 5, 6 and 7;
        // the last step reaches the full sensitivity.
        const float step = (par.sensitivity - par.startSens) / static_cast<float>(par.sensSteps - 1);
        for (int k = 1; k < par.sensSteps; ++k) {
            set("SENSE_" + SSTR(k), SSTR(par.startSens + static_cast<float>(k) * step, 1));
        }
        set("STEPS", SSTR(par.sensSteps));
    }
    // The sensitivity option is taken out because the SENSE_ variables supply it for each step.
    exportPrefilter("", Parameters::removeParameter(par.prefilter, par.PARAM_S));
    set("ALIGNMENT_PAR", alignmentParameters());
}

void SearchVariables::exportTranslatedWrapper(int flags, bool hasIndex, const std::string &innerScript) {
    using namespace SearchModeFlags;
    caller.addSwitch("NO_TARGET_INDEX", !hasIndex);
    caller.addSwitch("QUERY_NUCL", (flags & QUERY_TRANSLATED) != 0);
    caller.addSwitch("TARGET_NUCL", (flags & TARGET_TRANSLATED) != 0);
    par.translate = 1;
    set("OFFSETALIGNMENT_PAR", WorkflowRun::offsetParameters(par, false));
    // The switch and the branch below test the same mode, so the script finds the options of the
    // extraction it is told to run: frames for mode 1, ORFs otherwise.
    caller.addSwitch("ORF_SKIP", par.translationMode == 1);
    if (par.translationMode == 1) {
        set("EXTRACT_FRAMES_PAR", par.createParameterString(par.extractframes));
    } else {
        set("ORF_PAR", par.createParameterString(par.extractorfs));
    }
    set("SEARCH", innerScript);
}

void SearchVariables::exportNucleotideWrapper(bool hasIndex, const std::string &innerScript) {
    if (par.gpu != 0) {
        refuse("No GPU support in nucleotide search\n");
    }
    bool extractFrames = false;
    // Strand 1 searches forward only and needs no frame extraction, 2 searches both strands and 0
    // the reverse one. The frames must be set before EXTRACT_FRAMES_PAR is rendered from them.
    if (par.strand == 1) {
        par.forwardFrames = "1";
        par.reverseFrames = "";
    } else if (par.strand == 2) {
        par.forwardFrames = "1";
        par.reverseFrames = "1";
        extractFrames = true;
    } else if (par.strand == 0) {
        par.forwardFrames = "";
        par.reverseFrames = "1";
        extractFrames = true;
    }
    caller.addSwitch("EXTRACTFRAMES", extractFrames);
    set("SPLITSEQUENCE_PAR", par.createParameterString(par.splitsequence));
    // The query is split in every case, the target only when it is searched without an index.
    caller.addSwitch("NEEDTARGETSPLIT", !hasIndex);
    caller.addSwitch("NEEDQUERYSPLIT", true);
    set("EXTRACT_FRAMES_PAR", par.createParameterString(par.extractframes));
    set("OFFSETALIGNMENT_PAR", WorkflowRun::offsetParameters(par, true));
    set("SEARCH", innerScript);
}
