// The tessaly command: linear-time clustering. K-mer matching finds the
// candidate pairs, a Hamming-distance pre-clustering removes near-identical
// sequences and only the pre-cluster representatives are aligned.
#include <algorithm>

#include "CommandCaller.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "WorkflowRun.h"

// Settles the clustering options on the shared Parameters object and turns them into one
// environment string per step for tessaly.sh, which then replaces the process. A parameter string
// holds the values par has when it is made, so the code sets values for one step, makes its string
// and puts the old values back before the next. The order of assignments and exports therefore
// matters.
void setTessalyWorkflowDefaults(Parameters *p) {
    p->evalThr = 0.001;
    p->spacedKmerMode = 0;
    p->covThr = 0.8f;
    p->mask = 0;
    p->minSeqId = 0.9f;
    p->alignmentMode = 2;
}

int tessaly(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    for (QuelmoParameter *option :
         {&par.PARAM_A, &par.PARAM_ALT_ALI, &par.PARAM_ZDROP, &par.PARAM_RESCORE_MODE, &par.PARAM_MAX_REJECTED,
          &par.PARAM_MAX_ACCEPT, &par.PARAM_INCLUDE_ONLY_EXTENDABLE}) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    par.overrideParameterDescription(par.PARAM_S, "Sensitivity will be automatically determined but can be adjusted",
                                     nullptr, static_cast<int>(par.PARAM_S.category | Parameters::CAT_EXPERT));
    // Set before parsing, so that options given on the command line override these defaults.
    setTessalyWorkflowDefaults(&par);
    par.parseParameters(argc, argv, command, true, 0, 0);

    CommandCaller caller;
    // The run directory's hash is taken from the options as parsed, before the automatic choices
    // below change them. The call also replaces the last positional argument by the run directory,
    // which the script receives at the end.
    const std::string runDir = WorkflowRun::prepareRunDirectoryLast(par, command, *command.options);
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addVariable("RUNNER", par.mpiRunner);

    const bool kmerGiven = par.PARAM_K.wasSet;
    const bool alphGiven = par.PARAM_ALPH_SIZE.wasSet;
    const int kmerSize = par.kmerSize;
    const MultiParam<NuclAA<int>> alphSize = par.alphSize;
    if (!par.PARAM_CLUSTER_MODE.wasSet) {
        // Coverage modes 1 and 2 lead to mode 3, any other to 0; a mode the user gave is kept.
        par.clusterMode = (par.covMode == 1 || par.covMode == 2) ? 3 : 0;
        Debug(Debug::INFO) << "Set cluster mode " << (par.clusterMode == 3 ? "GREEDY MEM" : "SET COVER") << ".\n";
    }
    if (!kmerGiven) {
        par.kmerSize = 0;
    }
    if (!alphGiven) {
        par.alphSize = MultiParam<NuclAA<int>>(NuclAA<int>(13, 5));
    }
    const int dbType = Dbtype::base(FileUtil::parseDbType(par.db1.path.c_str()));
    if (par.alignmentMode == 4 && dbType == Dbtype::Profile) {
        par.printUsageMessage(command, 0);
        Debug(Debug::ERROR) << "Cannot use ungapped alignment mode with profile databases.\n";
        EXIT(EXIT_FAILURE);
    }
    caller.addVariable("ALIGN_MODULE", par.alignmentMode == 4 ? "rescorediagonal" : "align");
    caller.addVariable("FILTER", dbType == Dbtype::Aminoacid ? "1" : nullptr);
    caller.addVariable("KMERMATCHER_PAR", par.createParameterString(par.kmermatcher));
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));
    caller.addVariable("VERBOSITYANDCOMPRESS", par.createParameterString(par.threadsAndCompression));

    // The k-mer size and alphabet chosen above hold for KMERMATCHER_PAR only; later strings get
    // the parsed values back.
    par.kmerSize = kmerSize;
    par.alphSize = alphSize;
    const float minSeqId = par.minSeqId;
    const float covThr = par.covThr;
    par.rescoreMode = 0;
    par.filterHits = false;
    // The Hamming step uses at least 0.5 for both thresholds: a minSeqId of 0.3 becomes 0.5, while
    // the default 0.9 stays.
    par.minSeqId = std::max(0.5f, minSeqId);
    par.covThr = std::max(0.5f, covThr);
    caller.addVariable("HAMMING_PAR", par.createParameterString(par.rescorediagonal));
    par.minSeqId = minSeqId;
    par.covThr = covThr;
    par.rescoreMode = 1;
    par.filterHits = true;
    caller.addVariable("UNGAPPED_ALN_PAR", par.createParameterString(par.rescorediagonal));
    if (par.alignmentMode == 4) {
        par.rescoreMode = 2;
        caller.addVariable("ALIGNMENT_PAR", par.createParameterString(par.rescorediagonal));
        // Mode 2 is for the ungapped ALIGNMENT_PAR only.
        par.rescoreMode = 1;
    } else {
        caller.addVariable("ALIGNMENT_PAR", par.createParameterString(par.align));
    }
    caller.addVariable("CLUSTER_PAR", par.createParameterString(par.clust));
    caller.addVariable("MERGECLU_PAR", par.createParameterString(par.threadsAndCompression));
    WorkflowRun::runScript(caller, runDir, "tessaly.sh", par.positionalArgs);
}
