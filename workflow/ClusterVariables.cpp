// Parameter strings of clustering.sh, cascaded_clustering.sh and
// nucleotide_clustering.sh.
#include "ClusterVariables.h"

#include "CommandCaller.h"
#include "Parameters.h"
#include "Util.h"
#include "WorkflowRun.h"

void ClusterVariables::set(const std::string &name, const std::string &value) {
    caller.addVariable(name.c_str(), value.c_str());
}

std::string ClusterVariables::stepAlignment() {
    return WorkflowRun::alignmentParameters(par);
}

void ClusterVariables::exportSingleStep() {
    const float minSeqId = par.minSeqId;
    const MultiParam<NuclAA<int>> alphSize = par.alphSize;
    par.minSeqId = 0.99f;
    par.alphSize = MultiParam<NuclAA<int>>(NuclAA<int>(3, 5));
    set("DETECTREDUNDANCY_PAR", par.createParameterString(par.clusthash));
    par.minSeqId = minSeqId;
    par.alphSize = alphSize;
    set("PREFILTER_PAR", par.createParameterString(par.prefilter));
    set("ALIGNMENT_PAR", par.createParameterString(par.alignmentMode == 4 ? par.rescorediagonal : par.align));
    set("CLUSTER_PAR", par.createParameterString(par.clust));
}

void ClusterVariables::exportCascaded() {
    const int mask = par.mask;
    const MultiParam<NuclAA<int>> alphSize = par.alphSize;
    const int kmerSize = par.kmerSize;
    par.mask = 0;
    par.alphSize = MultiParam<NuclAA<int>>(NuclAA<int>(13, 5));
    par.kmerSize = 0;
    set("TESSALY_PAR", par.createParameterString(par.tessalyWorkflow));
    par.mask = mask;
    par.alphSize = alphSize;
    par.kmerSize = kmerSize;

    const float sensitivity = par.sensitivity;
    const int steps = par.clusterSteps;
    const int minUngappedScore = par.minUngappedScore;
    // The first step is a fast low-sensitivity pass over all representatives.
    par.sensitivity = steps == 1 ? sensitivity : 1.0f;
    par.diagScore = false;
    par.minUngappedScore = 0;
    par.compBiasCorr = 0;
    set("PREFILTER0_PAR", par.createParameterString(par.prefilter));
    set("ALIGNMENT0_PAR", stepAlignment());
    set("CLUSTER0_PAR", par.createParameterString(par.clust));
    par.diagScore = true;
    par.minUngappedScore = minUngappedScore;
    par.compBiasCorr = 1;
    for (int i = 1; i < steps; ++i) {
        par.sensitivity = static_cast<float>(i) * ((sensitivity - 1.0f) / static_cast<float>(steps - 1)) + 1.0f;
        set("PREFILTER" + SSTR(i) + "_PAR", par.createParameterString(par.prefilter));
        set("ALIGNMENT" + SSTR(i) + "_PAR", stepAlignment());
        set("CLUSTER" + SSTR(i) + "_PAR", par.createParameterString(par.clust));
    }
    set("STEPS", SSTR(steps));
    caller.addSwitch("REASSIGN", par.clusterReassign);
    set("THREADSANDCOMPRESS", par.createParameterString(par.threadsAndCompression));
    set("VERBCOMPRESS", par.createParameterString(par.verbosityAndCompression));
    const int covMode = par.covMode;
    par.covMode = Util::swapCoverageMode(par.covMode);
    set("PREFILTER_REASSIGN_PAR", par.createParameterString(par.prefilter));
    par.covMode = covMode;
    set("ALIGNMENT_REASSIGN_PAR", par.createParameterString(par.align));
    set("MERGEDBS_PAR", par.createParameterString(par.mergedbs));
}

void ClusterVariables::exportNucleotide() {
    par.forwardFrames = "1";
    par.reverseFrames = "1";
    par.searchType = 3;
    set("EXTRACT_FRAMES_PAR", par.createParameterString(par.extractframes));
    const int kmerSize = par.kmerSize;
    par.kmerSize = 0;
    set("TESSALY_PAR", par.createParameterString(par.tessalyWorkflow));
    par.kmerSize = kmerSize;
    if (!par.PARAM_MAX_SEQS.wasSet) {
        par.maxSeqs = 300;
    }
    set("PREFILTER_PAR", par.createParameterString(par.prefilter));
    if (par.alignmentMode == 4) {
        set("ALIGNMENT_PAR", stepAlignment());
    } else {
        caller.addSwitch("ALIGNMENT_MODE_NOT_SET", true);
        par.rescoreMode = 2;
        set("RESCORE_ALN_PAR", par.createParameterString(par.rescorediagonal));
        set("THREADSANDCOMPRESS_PAR", par.createParameterString(par.threadsAndCompression));
        set("ALIGNMENT_PAR", par.createParameterString(par.align));
    }
    set("CLUSTER_PAR", par.createParameterString(par.clust));
    set("OFFSETALIGNMENT_PAR", WorkflowRun::offsetParameters(par, false));
}
